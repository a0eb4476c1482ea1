// The damaged attached data that every reader of it must refuse with a clear
// message: one table, used end to end by the launcher's tests under Wine and
// by the tests of the host tool's listing. No Windows API here.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class expected_refusal {
    header,   // "Error, couldn't find attached data header."
    damaged,  // "Error, attached data is damaged."
};

struct damaged_payload {
    const char* name;
    // The attached data; nullopt for an image that carries none at all.
    std::optional<std::string> attached_data;
    expected_refusal refusal;
};

// The rows, built around `application_dll`, the first entry's content (a real
// DLL where the launcher runs them, so that damage found late still comes
// after a file that could be started).
std::vector<damaged_payload> damaged_payloads(const std::string& application_dll);

// Pieces of attached data.
std::string utf16le(const std::u16string& text);  // no terminator
std::string u64le(unsigned long long value);
