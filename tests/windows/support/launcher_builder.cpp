/*
 * Builds launcher copies for tests. utf16_bytes and u64_bytes turn names and sizes into
 * little-endian bytes, and attached_data_bytes joins them into one block. make_launcher copies the
 * bare launcher from the build folder and writes that block into the copy as resource 27.
 * suite_launcher puts such a copy in a scratch folder that it owns, so the folder and its content
 * go when the object goes.
 */
#include "support/launcher_builder.h"

#include <windows.h>

#include <stdexcept>

#include "support/test_files.h"

std::string utf16_bytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t unit : text) {
        // Each UTF-16 unit becomes two bytes, low byte first: L"a" (0x61) gives 61 00.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string u64_bytes(uint64_t value) {
    std::string bytes;
    // Byte i holds bits 8i to 8i+7, so 5 gives 05 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

std::string attached_data_bytes(const std::vector<archive_entry>& entries) {
    std::string bytes = "KAX";
    for (const archive_entry& entry : entries) {
        bytes += utf16_bytes(entry.name);
        // Two zero bytes end each name.
        bytes += std::string(2, '\0');
        bytes += u64_bytes(entry.data.size());
        bytes += entry.data;
    }
    // These two zero bytes read as an empty name, which ends the list. An empty entry vector gives
    // "KAX" plus these two bytes, five bytes in all.
    bytes += std::string(2, '\0');
    return bytes;
}

std::wstring bare_launcher_path() { return built_programs_directory() + L"\\launcher_stub.exe"; }

void make_launcher(const std::wstring& destination,
                   const std::optional<std::string>& attached_data) {
    if (!CopyFileW(bare_launcher_path().c_str(), destination.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy the bare launcher to " + narrow(destination));
    }
    if (!attached_data) return;
    HANDLE update = BeginUpdateResourceW(destination.c_str(), FALSE);
    if (update == nullptr) throw std::runtime_error("BeginUpdateResourceW failed");
    std::string data = *attached_data;
    if (!UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(27),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), data.data(),
                         static_cast<DWORD>(data.size()))) {
        // TRUE discards the pending update, so the copy stays without the resource when the
        // exception leaves.
        EndUpdateResourceW(update, TRUE);
        throw std::runtime_error("UpdateResourceW failed");
    }
    if (!EndUpdateResourceW(update, FALSE)) throw std::runtime_error("EndUpdateResourceW failed");
}

suite_launcher::suite_launcher(const std::string& attached_data, const std::wstring& folder,
                               const std::wstring& file_name) {
    // scratch is declared before directory and path, so its folder already exists when the body
    // runs.
    directory = scratch.path();
    if (!folder.empty()) {
        directory += L"\\" + folder;
        CreateDirectoryW(directory.c_str(), nullptr);
    }
    path = directory + L"\\" + file_name;
    make_launcher(path, attached_data);
}
