// Faults of the filesystem under the launcher, end to end: the disk fills up
// while it unpacks, and the temp folder cannot be written. The temp folder is
// pointed at small filesystems that the test set-up mounts (see
// small_filesystems.sh); the folder comes in RELIABILITY_SMALL_FILESYSTEMS as
// a Unix path, reached through Wine's drive Z:.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "end_to_end/launch_harness.h"

namespace {

std::wstring small_filesystem(const wchar_t* name) {
    const char* root = std::getenv("RELIABILITY_SMALL_FILESYSTEMS");
    if (root == nullptr) return L"";
    std::wstring path = L"Z:" + widen(root) + L"\\" + name;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

// True when `folder` is a mount of its own: its volume's size is not that
// of the folder above it. Plain folders mean the set-up could not mount.
bool is_small_filesystem(const std::wstring& folder, ULONGLONG at_most_bytes) {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return false;
    return total.QuadPart <= at_most_bytes;
}

std::string escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

process_options launch_options(const std::wstring& temp, const std::wstring& start) {
    process_options options;
    options.environment[L"TMP"] = temp;
    options.environment[L"TEMP"] = temp;
    options.environment[L"VARDEL_ONEFILE_PARENT"] = std::nullopt;
    options.environment[L"VARDEL_ONEFILE_START"] = start;
    options.timeout_milliseconds = 60000;
    return options;
}

void remove_target_folders(const std::wstring& temp) {
    for (const std::wstring& name : list_directory(temp)) remove_tree(temp + L"\\" + name);
}

TEST(FilesystemFaults, DiskFullWhileUnpackingGivesTheWriteFailureLine) {
    std::wstring full = small_filesystem(L"full");
    if (full.empty() || !is_small_filesystem(full, 1 << 20)) {
        GTEST_SKIP() << "no small filesystem mounted at " << narrow(full);
    }
    remove_target_folders(full);
    temporary_directory scratch;
    std::wstring launcher = scratch.path() + L"\\full.exe";
    // The first entry fits; the second is twice the whole filesystem.
    make_launcher(launcher, attached_data_bytes({{L"app.dll", std::string(64 * 1024, 'a')},
                                                 {L"data\\large.bin", std::string(1024 * 1024, 'b')}}));
    std::wstring start = unique_start_value();
    process_result result = run_process(launcher, L"full.exe", launch_options(full, start));

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 2UL);
    EXPECT_EQ(result.standard_output, "");
    // The system's text keeps its own line end inside the parentheses.
    EXPECT_EQ(without_carriage_returns(result.standard_error),
              "Error, couldn't unpack file to target path. ([Error 112] " + system_error_text(ERROR_DISK_FULL) +
                  ")\n");
    // Failures leave what was unpacked; the target folder is the only thing there.
    EXPECT_EQ(list_directory(full).size(), 1u);
    remove_target_folders(full);
}

TEST(FilesystemFaults, UnwritableTempFolderGivesTheOpenFailureLine) {
    std::wstring read_only = small_filesystem(L"read_only");
    if (read_only.empty() || !is_small_filesystem(read_only, 1 << 20)) {
        GTEST_SKIP() << "no read-only filesystem mounted at " << narrow(read_only);
    }
    temporary_directory scratch;
    std::wstring launcher = scratch.path() + L"\\read_only.exe";
    make_launcher(launcher, attached_data_bytes({{L"app.dll", probe_dll_bytes()}}));
    std::wstring start = unique_start_value();
    process_result result = run_process(launcher, L"read_only.exe", launch_options(read_only, start));

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 2UL);
    EXPECT_EQ(result.standard_output, "");
    std::string expected = "Error, failed to open '" + escaped(narrow(read_only) + "\\onefile_") + "[0-9]+" +
                           escaped("_" + narrow(start) + "\\app.dll") + "' for writing\\.\n";
    std::string error = without_carriage_returns(result.standard_error);
    EXPECT_TRUE(std::regex_match(error, std::regex(expected))) << "got: " << error << "\nwanted: " << expected;
    EXPECT_TRUE(list_directory(read_only).empty());
}

}  // namespace
