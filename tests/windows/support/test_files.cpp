/*
 * File helpers for Windows tests. temporary_directory builds a new folder name from the process
 * id, the tick count and a process-wide counter, and retries until it creates one. Its destructor
 * passes the folder to remove_tree. Whole-file reads and writes go through CreateFileW, and the
 * existence checks tell files from directories by their attributes. narrow and widen convert
 * between UTF-16 and UTF-8.
 */
#include "support/test_files.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <stdexcept>

temporary_directory::temporary_directory() {
    // Because the counter is atomic, objects created in the same tick, even on different threads,
    // get different names.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        path_ = temp_directory() + L"\\bench_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(counter++);
        if (CreateDirectoryW(path_.c_str(), nullptr)) return;
        // Only a name clash retries, with the next counter value. Any other failure throws.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error("cannot create a scratch folder");
        }
    }
}

temporary_directory::~temporary_directory() { remove_tree(path_); }

std::string read_whole_file(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A missing or unopenable file reads as empty, the same as an empty file.
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string content;
    char chunk[65536];
    DWORD read = 0;
    // The loop ends on a read error or a zero-byte read, which means end of file. Whatever was
    // read before that is kept.
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        content.append(chunk, read);
    }
    CloseHandle(file);
    return content;
}

void write_whole_file(const std::wstring& path, const std::string& content) {
    // Share mode 0 opens the file exclusively, and CREATE_ALWAYS truncates a file that already
    // exists.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + narrow(path));
    size_t done = 0;
    while (done < content.size()) {
        DWORD written = 0;
        // Each WriteFile call writes at most 1 MiB, so the DWORD cast never truncates. For
        // example, 2.5 MiB goes out as 1 MiB, 1 MiB, then 0.5 MiB.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        // Treating a write of zero bytes as a failure keeps the loop from running without end.
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) {
            CloseHandle(file);
            throw std::runtime_error("cannot write " + narrow(path));
        }
        done += written;
    }
    CloseHandle(file);
}

bool file_exists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES also covers a path that does not exist.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directory_exists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void remove_tree(const std::wstring& path) {
    // An empty or missing path returns at once, without calling the shell.
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::vector<wchar_t> list(path.begin(), path.end());
    list.push_back(0);
    // pFrom takes a list of names ended by an extra zero, hence the two terminators.
    list.push_back(0);
    // A program that has just ended may still be mapped for a moment (Wine
    // 8.0 holds an exited image briefly), so its file cannot go at once:
    // try again for up to two seconds.
    for (int attempt = 0; attempt < 40; ++attempt) {
        SHFILEOPSTRUCTW removal = {};
        removal.wFunc = FO_DELETE;
        removal.pFrom = list.data();
        removal.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        SHFileOperationW(&removal);
        // Success is judged by whether the path is gone, not by SHFileOperationW's return value.
        // After 40 tries, 50 ms apart, the function returns quietly and leaves the tree in place.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(50);
    }
}

std::vector<std::wstring> list_directory(const std::wstring& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // "\*" matches every entry. A missing or unreadable folder gives an empty list.
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring built_programs_directory() {
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring text(path, length);
    // This keeps everything before the last backslash: "C:\build\tests.exe" gives "C:\build".
    return text.substr(0, text.find_last_of(L'\\'));
}

std::wstring temp_directory() {
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, path);
    std::wstring text(path, length);
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call, with no buffer, returns the size needed, and the second call fills the
    // buffer. An explicit length means no terminator is counted, so the result holds exactly the
    // converted bytes.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size, nullptr, nullptr);
    return result;
}

std::wstring widen(const std::string& text) {
    // Empty input returns early because the conversion call returns 0 for it, which is also how
    // the call reports failure.
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
    std::wstring result(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}
