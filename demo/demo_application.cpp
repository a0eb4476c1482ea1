// The demo application: what a user's app folder holds. Its main DLL prints
// where it runs from and what it was given, uses a companion DLL from the top
// level and a plugin and a data file from subfolders, and returns the number
// of arguments it got as its exit status.
#include <windows.h>

#include <cstdio>
#include <string>

#include "greeting.h"

namespace {

// Asks for the module that contains this very function, so the path is this DLL's and not the host
// executable's; if the path has no backslash, find_last_of gives npos and the whole path is kept.
std::wstring own_directory() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&own_directory), &self);
    wchar_t path[4096];
    DWORD length = GetModuleFileNameW(self, path, 4096);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\'));
}

void say(const std::wstring& text) {
    // Passing -1 as the length makes the measured size include the terminator, so the string is
    // built one byte shorter and the newline is added by hand before a single write to the
    // standard output handle.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string line(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, line.data(), size, nullptr, nullptr);
    line += "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

std::wstring read_text(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"(missing)";
    char buffer[1024];
    DWORD read = 0;
    // One read of at most 1023 bytes; trailing CR and LF are then trimmed, so "hi\r\n" (4 bytes)
    // comes back as L"hi". Each byte is widened to one unit as it stands.
    ReadFile(file, buffer, sizeof(buffer) - 1, &read, nullptr);
    CloseHandle(file);
    while (read > 0 && (buffer[read - 1] == '\n' || buffer[read - 1] == '\r')) --read;
    return std::wstring(buffer, buffer + read);
}

std::wstring plugin_text(const std::wstring& directory) {
    // The DLL-load-dir flag lets the plugin's own dependencies resolve from the plugins folder.
    // The library is never freed, which keeps the returned string valid.
    HMODULE plugin = LoadLibraryExW((directory + L"\\plugins\\shout.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                        LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (plugin == nullptr) return L"(plugin missing)";
    typedef const wchar_t* (*shout_function)();
    auto shout = reinterpret_cast<shout_function>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "shout")));
    return shout == nullptr ? L"(plugin broken)" : shout();
}

}  // namespace

extern "C" __declspec(dllexport) int run_code(int argc, wchar_t** argv) {
    std::wstring directory = own_directory();
    say(greeting());
    say(L"  unpacked to:   " + directory);
    say(L"  message file:  " + read_text(directory + L"\\data\\message.txt"));
    say(L"  plugin says:   " + plugin_text(directory));
    // Starts empty so that an unset variable prints as a blank location.
    wchar_t launcher_directory[4096] = L"";
    GetEnvironmentVariableW(L"VARDEL_ONEFILE_DIRECTORY", launcher_directory, 4096);
    say(std::wstring(L"  launched from: ") + launcher_directory);
    for (int i = 1; i < argc; ++i) say(L"  argument " + std::to_wstring(i) + L":    " + argv[i]);
    // Two arguments give argc 3 and exit status 2.
    return argc - 1;
}
