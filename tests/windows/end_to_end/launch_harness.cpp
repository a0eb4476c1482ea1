/*
 * Helpers for the end-to-end tests that load fixture bytes built beside the test program, predict
 * or search for the target folder a launch unpacks into under the temp directory, and normalise
 * what the launcher prints. The folder name is put together from the two VARDEL_ONEFILE_* values,
 * so a test either reads them back from a probe report or fixes the start value beforehand with
 * unique_start_value and searches with target_folders_with_start.
 */
#include "end_to_end/launch_harness.h"

#include <windows.h>

#include <atomic>

// Joins with a single backslash, so file_name is taken relative to the build output folder and may
// itself contain subfolders.
std::string built_file_bytes(const std::wstring& file_name) {
    return read_whole_file(built_programs_directory() + L"\\" + file_name);
}

std::string probe_dll_bytes() { return built_file_bytes(L"probe_application.dll"); }

std::wstring target_folder_of(const probe_report& report) {
    // With a reported parent "4120" and start "1337" this gives <temp>\onefile_4120_1337.
    return temp_directory() + L"\\onefile_" + widen(report.value("env.VARDEL_ONEFILE_PARENT")) +
           L"_" + widen(report.value("env.VARDEL_ONEFILE_START"));
}

std::wstring unique_start_value() {
    static std::atomic<unsigned> counter{0};
    // Far from any real launch time, which counts from 1601 in 100 ns steps.
    return L"7" + std::to_wstring(GetCurrentProcessId()) + L"0" + std::to_wstring(counter++);
}

std::vector<std::wstring> target_folders_with_start(const std::wstring& start) {
    std::vector<std::wstring> folders;
    std::wstring suffix = L"_" + start;
    // Only the names are matched, not whether each entry is a folder; for start "123" the name
    // "onefile_4567_123" matches.
    for (const std::wstring& name : list_directory(temp_directory())) {
        if (name.rfind(L"onefile_", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            folders.push_back(temp_directory() + L"\\" + name);
        }
    }
    return folders;
}

std::string system_error_text(unsigned long code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, 0x0409, reinterpret_cast<char*>(&text), 0, nullptr);
    // A failed lookup leaves text null, which turns into the "(null)" text rather than an empty
    // string.
    std::string result = text == nullptr ? "(null)" : text;
    if (text != nullptr) LocalFree(text);
    return result;
}

std::string without_carriage_returns(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped, so "a\r\n\r" becomes "a\n\r".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result.push_back(text[i]);
    }
    return result;
}
