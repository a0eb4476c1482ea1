// Role selection seen from outside: a launcher started again by the running
// application joins its launch, and a stale handshake is dropped.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "end_to_end/launch_harness.h"

namespace {

class Handshake : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        launcher_ = std::make_unique<suite_launcher>(
            attached_data_bytes({{L"app.dll", probe_dll_bytes()}}));
    }
    static void TearDownTestSuite() { launcher_.reset(); }

    static inline std::unique_ptr<suite_launcher> launcher_;
};

// The application starts the launcher's executable while its parent runs: the
// new process takes the child role and runs the copy already unpacked.
TEST_F(Handshake, SecondChildReusesTheUnpackedFolder) {
    process_options options;
    options.environment[L"PROBE_ACTION"] = L"relaunch";
    options.environment[L"PROBE_EXIT_CODE"] = L"5";
    process_result result = run_process(launcher_->path, L"app.exe first", options);
    EXPECT_EQ(result.exit_code, 5UL) << result.standard_error;
    probe_report report = parse_probe_report(result.standard_output);
    ASSERT_TRUE(report.well_formed) << result.standard_output;

    // The first child's records, then the nested one's, then its status.
    EXPECT_EQ(report.all("argv"),
              (std::vector<std::string>{narrow(launcher_->path), "first", narrow(launcher_->path),
                                        "nested"}));
    std::vector<std::string> pids = report.all("pid");
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_NE(pids[0], pids[1]);
    std::vector<std::string> modules = report.all("module");
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0], modules[1]);
    std::vector<std::string> parents = report.all("env.VARDEL_ONEFILE_PARENT");
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents[0], parents[1]);
    EXPECT_EQ(report.value("nested_exit"), "5");
    EXPECT_EQ(narrow(target_folder_of(report)) + "\\app.dll", modules[0]);
    EXPECT_FALSE(directory_exists(target_folder_of(report)));
}

TEST_F(Handshake, StaleParentVariableIsReplaced) {
    const struct {
        const char* name;
        std::wstring parent;
        bool start_kept;
    } cases[] = {
        {"TrailingCharacters", L"12x", false},
        {"NoDigits", L"abc", false},
        {"BeyondUnsigned32", L"99999999999", false},
        // A live process that runs another executable: this test program.
        {"OtherExecutable", std::to_wstring(GetCurrentProcessId()), false},
        // Not stale but absent: the inherited launch time names the folder.
        {"Empty", L"", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        process_options options;
        options.environment[L"VARDEL_ONEFILE_PARENT"] = row.parent;
        options.environment[L"VARDEL_ONEFILE_START"] = L"123";
        process_result result = run_process(launcher_->path, L"app.exe", options);
        EXPECT_EQ(result.exit_code, 0UL) << result.standard_error;
        probe_report report = parse_probe_report(result.standard_output);
        ASSERT_TRUE(report.has("env.VARDEL_ONEFILE_PARENT")) << result.standard_output;
        std::string parent = report.value("env.VARDEL_ONEFILE_PARENT");
        EXPECT_NE(parent, narrow(row.parent));
        EXPECT_EQ(parent.find_first_not_of("0123456789"), std::string::npos) << parent;
        EXPECT_EQ(report.value("env.VARDEL_ONEFILE_START") == "123", row.start_kept);
        EXPECT_FALSE(directory_exists(target_folder_of(report)));
    }
}

}  // namespace
