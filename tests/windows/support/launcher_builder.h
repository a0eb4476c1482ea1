// Builds launcher executables for tests: attached data from entries (or from
// raw bytes, for damaged payloads) put into a copy of the bare launcher as
// resource 27 of type RT_RCDATA, language neutral.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_files.h"

struct archive_entry {
    std::wstring name;
    std::string data;
};

// The bytes of well-formed attached data: "KAX", the entries, the end marker.
std::string attached_data_bytes(const std::vector<archive_entry>& entries);
// Pieces for hand-made (also damaged) attached data.
std::string utf16_bytes(const std::wstring& text);  // little-endian, no terminator
std::string u64_bytes(uint64_t value);               // little-endian

// Copies the bare launcher to `destination` and attaches `attached_data` as
// resource 27; nullopt leaves the copy without it.
void make_launcher(const std::wstring& destination,
                   const std::optional<std::string>& attached_data);

std::wstring bare_launcher_path();

// A launcher built once for a whole test suite (making one is slow under
// Wine), alone in a scratch folder of its own: `folder` below the scratch
// folder when given, then `file_name`.
struct suite_launcher {
    explicit suite_launcher(const std::string& attached_data, const std::wstring& folder = L"",
                            const std::wstring& file_name = L"app.exe");

    temporary_directory scratch;
    std::wstring directory;  // the folder that holds the launcher
    std::wstring path;
};
