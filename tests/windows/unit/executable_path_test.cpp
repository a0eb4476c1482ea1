#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paths/paths.h"
#include "support/process_runner.h"
#include "support/test_files.h"

namespace {

// A null module handle asks for the running executable; the returned length leaves out the
// terminator, so the string takes exactly that many units.
std::wstring module_file_name() {
    wchar_t path[4096];
    DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    return std::wstring(path, length);
}

std::wstring short_form(const std::wstring& path) {
    // A call with no buffer returns the size needed, terminator included; zero means no short form
    // could be had (for example the path does not exist), and the path then comes back unchanged.
    DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    // This second call returns the length without the terminator, which is why it, not needed,
    // sizes the string.
    DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), needed);
    return std::wstring(buffer.data(), length);
}

// The resolved form computed independently: the final path without its
// \\?\ prefix, the directory part in short form, the file name as it is.
std::wstring expected_resolved(const std::wstring& path) {
    // Access 0 opens the file only to query it, and the full share mode lets the open succeed on
    // the running test executable.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    wchar_t final_path[4096];
    DWORD length = GetFinalPathNameByHandleW(file, final_path, 4096, 0);
    CloseHandle(file);
    std::wstring text(final_path, length);
    // With flags 0 the final path comes as \\?\C:\...; dropping the four prefix units leaves a
    // plain drive path.
    if (text.rfind(L"\\\\?\\", 0) == 0) text.erase(0, 4);
    size_t separator = text.find_last_of(L'\\');
    // The tail from the last backslash keeps that backslash, so C:\Long dir\app.exe becomes
    // short_form(C:\Long dir) followed by \app.exe.
    return short_form(text.substr(0, separator)) + text.substr(separator);
}

std::wstring with_shortened_directory(const std::wstring& path, size_t capacity) {
    // The four guard units past the capacity let the loop below catch any write beyond it.
    std::vector<wchar_t> buffer(capacity + 4, L'#');
    wcscpy(buffer.data(), path.c_str());
    shorten_directory_part(buffer.data(), capacity);
    for (size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], L'#') << "written beyond the capacity";
    }
    // The conversion stops at the first terminator, so the guard units never reach the result.
    return buffer.data();
}

TEST(OwnExecutablePath, PlainFormIsTheModuleFileName) {
    EXPECT_EQ(own_executable_path(false), module_file_name());
}

TEST(OwnExecutablePath, ResolvedFormIsTheFinalPathWithoutPrefix) {
    std::wstring resolved = own_executable_path(true);
    EXPECT_EQ(resolved.rfind(L"\\\\?\\", 0), std::wstring::npos) << narrow(resolved);
    ASSERT_GE(resolved.size(), 3u);
    EXPECT_TRUE(iswalpha(resolved[0]) && resolved[1] == L':' && resolved[2] == L'\\')
        << narrow(resolved);
    EXPECT_EQ(resolved, expected_resolved(module_file_name()));
    // The file name keeps its long form.
    std::wstring plain = module_file_name();
    EXPECT_EQ(resolved.substr(resolved.find_last_of(L'\\')),
              plain.substr(plain.find_last_of(L'\\')));
}

// Equal pointers, not just equal text, are required: later calls must hand back the same stored
// buffer for each form.
TEST(OwnExecutablePath, EachFormIsComputedOnceAndKept) {
    const wchar_t* plain = own_executable_path(false);
    const wchar_t* resolved = own_executable_path(true);
    EXPECT_EQ(own_executable_path(false), plain);
    EXPECT_EQ(own_executable_path(true), resolved);
    EXPECT_NE(plain, resolved);
}

TEST(ResolveFinalPath, ResolvesAFileInALongNamedDirectory) {
    temporary_directory scratch;
    std::wstring directory = scratch.path() + L"\\A directory with a long name";
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    std::wstring file = directory + L"\\A file with a long name.txt";
    write_whole_file(file, "x");

    wchar_t buffer[2048];
    wcscpy(buffer, file.c_str());
    resolve_final_path(buffer, 2048);
    EXPECT_EQ(buffer, expected_resolved(file));
    EXPECT_EQ(std::wstring(buffer).substr(std::wstring(buffer).find_last_of(L'\\')),
              L"\\A file with a long name.txt");
    // The same file through its short directory name resolves alike.
    wchar_t through_short[2048];
    // The file reached through the short directory name must resolve to the same long-named final
    // path.
    wcscpy(through_short, (short_form(directory) + L"\\A file with a long name.txt").c_str());
    resolve_final_path(through_short, 2048);
    EXPECT_STREQ(through_short, buffer);
}

TEST(ResolveFinalPathDeathTest, AbortsOnAMissingFileOrAShortBuffer) {
    EXPECT_EXIT(
        {
            wchar_t buffer[256] = L"C:\\no such directory\\no such file.exe";
            resolve_final_path(buffer, 256);
            ExitProcess(100);
        },
        testing::ExitedWithCode(kAbortExitStatus), "");
    // Room for the path, not for the final path with its \\?\ prefix.
    EXPECT_EXIT(
        {
            std::wstring path = module_file_name();
            std::vector<wchar_t> buffer(path.begin(), path.end());
            buffer.push_back(0);
            resolve_final_path(buffer.data(), buffer.size());
            ExitProcess(100);
        },
        testing::ExitedWithCode(kAbortExitStatus), "");
}

TEST(ShortenDirectoryPart, ShortensOnlyWhatItCan) {
    temporary_directory scratch;
    std::wstring directory = scratch.path() + L"\\Another long directory name";
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    std::wstring short_directory = short_form(directory);

    struct shorten_case {
        std::wstring path;
        std::wstring expected;
    };
    const shorten_case cases[] = {
        // The last component is never shortened, and need not exist.
        {directory + L"\\A long file name.txt", short_directory + L"\\A long file name.txt"},
        {directory + L"\\", short_directory + L"\\"},
        // Without a backslash the whole path is the directory part.
        {L"no such name", L"no such name"},
        {L"", L""},
        // A directory that does not exist stays as it is.
        {L"C:\\no such directory at all\\file name.txt",
         L"C:\\no such directory at all\\file name.txt"},
        // An empty directory part cannot be shortened.
        {L"\\file", L"\\file"},
        {L"\\", L"\\"},
    };
    for (const shorten_case& row : cases) {
        SCOPED_TRACE(narrow(row.path));
        // Each row runs twice: with ample room, and with one unit more than the longer of path and
        // result, so the function must also work in exactly that room.
        EXPECT_EQ(with_shortened_directory(row.path, 4096), row.expected);
        // Exactly the room that the path and its result need.
        size_t exact = std::max(row.path.size(), row.expected.size()) + 1;
        EXPECT_EQ(with_shortened_directory(row.path, exact), row.expected);
    }
    // Checked after the table because on a volume without short names the first two rows would
    // expect the input back and prove nothing.
    EXPECT_NE(short_directory, directory) << "the volume gives no short names";
}

}  // namespace
