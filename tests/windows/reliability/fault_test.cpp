// Faults around a running child, end to end: a child that crashes, and a file
// in the target folder that another process holds open while the parent
// cleans up. The temp folder is a scratch folder of each test, so that the
// target folder is found by name and nothing else is in the way.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <future>
#include <memory>

#include "end_to_end/launch_harness.h"

namespace {

class ChildFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        launcher_ = std::make_unique<suite_launcher>(
            attached_data_bytes({{L"app.dll", probe_dll_bytes()},
                                 {L"data\\held.txt", "held open by another process"}}),
            /*folder=*/L"", L"faults.exe");
    }
    static void TearDownTestSuite() { launcher_.reset(); }
    static const std::wstring& launcher() { return launcher_->path; }

    // A launch whose temp folder is `temp_.path()` and whose target folder is
    // "onefile_<parent id>_<start_>" in it.
    process_options options(const std::wstring& action, unsigned long status) const {
        process_options options;
        options.environment[L"TMP"] = temp_.path();
        options.environment[L"TEMP"] = temp_.path();
        options.environment[L"VARDEL_ONEFILE_PARENT"] = std::nullopt;
        options.environment[L"VARDEL_ONEFILE_START"] = start_;
        options.environment[L"PROBE_ACTION"] = action;
        options.environment[L"PROBE_EXIT_CODE"] = std::to_wstring(status);
        options.timeout_milliseconds = 60000;
        return options;
    }
    std::vector<std::wstring> target_folders() const {
        std::vector<std::wstring> folders;
        for (const std::wstring& name : list_directory(temp_.path())) {
            folders.push_back(temp_.path() + L"\\" + name);
        }
        return folders;
    }
    // Waits, while the child sleeps, for the unpacked file and opens it for
    // reading with no sharing of deletion: the launcher's removal cannot
    // take it (nor, on Windows, the folders above it) while it is open.
    HANDLE hold_file_while_child_runs(const std::future<process_result>& launch) const {
        for (;;) {
            std::vector<std::wstring> folders = target_folders();
            if (folders.size() == 1) {
                HANDLE held = CreateFileW((folders[0] + L"\\data\\held.txt").c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
                if (held != INVALID_HANDLE_VALUE) return held;
            }
            if (launch.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) {
                return INVALID_HANDLE_VALUE;
            }
        }
    }

    // The child of the parent that made `folder` ("onefile_<parent id>_..."),
    // opened to wait on; null when it is not found.
    static HANDLE child_of_target_folder(const std::wstring& folder) {
        std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
        DWORD parent = wcstoul(name.c_str() + wcslen(L"onefile_"), nullptr, 10);
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        HANDLE child = nullptr;
        for (BOOL more = Process32FirstW(snapshot, &entry); more && child == nullptr;
             more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID == parent) {
                child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
            }
        }
        CloseHandle(snapshot);
        return child;
    }

    static inline std::unique_ptr<suite_launcher> launcher_;
    temporary_directory temp_;
    std::wstring start_ = unique_start_value();
};

TEST_F(ChildFaults, CrashingChildGivesItsCodeInAll32BitsAndTheFolderGoes) {
    process_result result = run_process(launcher(), L"faults.exe", options(L"crash", 0));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0xC0000005UL) << result.standard_error;
    // The probe reported before it crashed: the folder did exist.
    EXPECT_TRUE(parse_probe_report(result.standard_output).has("module"));
    EXPECT_TRUE(target_folders().empty());
}

TEST_F(ChildFaults, FileHeldPastTheParentsEndStaysAndTheStatusIsTheChilds) {
    // The child sleeps long enough for this process to open the file first.
    auto launch = std::async(std::launch::async, [this] {
        return run_process(launcher(), L"faults.exe", options(L"sleep:1500", 0x12345678));
    });
    HANDLE held = hold_file_while_child_runs(launch);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << "the launch ended before its file could be held";
    process_result result = launch.get();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0x12345678UL) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    // The retries gave up: the held file is still there, the rest may be gone.
    std::vector<std::wstring> folders = target_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(file_exists(folders[0] + L"\\data\\held.txt"));
    CloseHandle(held);
    remove_tree(folders[0]);
}

TEST_F(ChildFaults, FileReleasedWhileTheRemovalRetriesIsRemovedWithTheFolder) {
    auto launch = std::async(std::launch::async, [this] {
        return run_process(launcher(), L"faults.exe", options(L"sleep:1500", 0x0BADF00D));
    });
    HANDLE held = hold_file_while_child_runs(launch);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << "the launch ended before its file could be held";
    std::wstring folder = target_folders().at(0);
    // The file is held as soon as it is unpacked, which may be before the
    // parent has started the child.
    HANDLE child = nullptr;
    while (child == nullptr && launch.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout) {
        child = child_of_target_folder(folder);
    }
    ASSERT_NE(child, nullptr) << "the child of " << narrow(folder) << " was not found";
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    // The parent's first removal attempt follows the child's end at once and
    // fails on the held file; the retries go on for about two seconds. Let
    // go once that attempt shows (it took something else: which entries it
    // reaches first depends on the file system's order) or well inside the
    // retries.
    auto child_ended = std::chrono::steady_clock::now();
    while (file_exists(folder + L"\\app.dll") &&
           std::chrono::steady_clock::now() - child_ended < std::chrono::milliseconds(500)) {
        Sleep(5);
    }
    ASSERT_EQ(launch.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the parent ended before the file was let go";
    CloseHandle(held);
    process_result result = launch.get();
    EXPECT_EQ(result.exit_code, 0x0BADF00DUL) << result.standard_error;
    EXPECT_TRUE(target_folders().empty());
    if (!target_folders().empty()) remove_tree(folder);
}

}  // namespace
