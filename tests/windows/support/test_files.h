// Files and folders for tests: scratch folders that clean up after
// themselves, whole-file reads and writes, and where the built programs lie.
#pragma once

#include <string>
#include <vector>

// A fresh folder below the temp directory, removed with its content when the
// object goes.
class temporary_directory {
public:
    temporary_directory();
    ~temporary_directory();
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

std::string read_whole_file(const std::wstring& path);
void write_whole_file(const std::wstring& path, const std::string& content);
bool file_exists(const std::wstring& path);
bool directory_exists(const std::wstring& path);
void remove_tree(const std::wstring& path);
// Names (not paths) in a folder, "." and ".." left out.
std::vector<std::wstring> list_directory(const std::wstring& path);

// The folder of the running test program; the launcher and the test fixtures
// are built next to it.
std::wstring built_programs_directory();

// The temp directory without its trailing backslash, as the launcher's {TEMP}
// gives it.
std::wstring temp_directory();

std::string narrow(const std::wstring& text);  // UTF-8
std::wstring widen(const std::string& text);   // from UTF-8
