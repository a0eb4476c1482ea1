// The application's exit status becomes the launcher's, all 32 bits of it, and
// the target folder is gone afterwards, also after a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "end_to_end/launch_harness.h"

namespace {

// Parameterised by the status the application should exit with. The launcher is shared by every
// case and holds a second entry under lib, so the target folder contains a subfolder that must
// also be removed.
class ExitStatus : public ::testing::TestWithParam<unsigned long> {
protected:
    static void SetUpTestSuite() {
        launcher_ = std::make_unique<suite_launcher>(attached_data_bytes(
            {{L"app.dll", probe_dll_bytes()}, {L"lib\\data.txt", "companion data"}}));
    }
    static void TearDownTestSuite() { launcher_.reset(); }

    static inline std::unique_ptr<suite_launcher> launcher_;
};

TEST_P(ExitStatus, PassedOnUnchangedAndFolderRemoved) {
    process_options options;
    // The probe takes its exit code from this variable, so the launcher's own code must equal the
    // parameter.
    options.environment[L"PROBE_EXIT_CODE"] = std::to_wstring(GetParam());
    process_result result = run_process(launcher_->path, L"app.exe", options);
    EXPECT_EQ(result.exit_code, GetParam()) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    probe_report report = parse_probe_report(result.standard_output);
    ASSERT_TRUE(report.well_formed) << result.standard_output;
    // The parent variable is asserted first because the target folder is located from the report.
    ASSERT_TRUE(report.has("env.VARDEL_ONEFILE_PARENT"));
    EXPECT_FALSE(directory_exists(target_folder_of(report)));
}

// 0xC0000005 and 0xFFFFFFFF have the top bit set, so truncating or sign-extending the 32-bit
// status would change the result.
INSTANTIATE_TEST_SUITE_P(Statuses, ExitStatus,
                         ::testing::Values(0UL, 1UL, 2UL, 0xC0000005UL, 0xFFFFFFFFUL),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                             char name[16];
                             // Gives names such as x00000001 or xC0000005; 16 bytes hold the x,
                             // eight hex digits and the terminator.
                             snprintf(name, sizeof(name), "x%08lX", info.param);
                             return std::string(name);
                         });

// TEST_F reuses the parameterised fixture's shared launcher; the crash status is the access
// violation 0xC0000005.
TEST_F(ExitStatus, CrashingChildPassesItsCodeAndFolderRemoved) {
    process_options options;
    options.environment[L"PROBE_ACTION"] = L"crash";
    process_result result = run_process(launcher_->path, L"app.exe", options);
    EXPECT_EQ(result.exit_code, 0xC0000005UL) << result.standard_error;
    probe_report report = parse_probe_report(result.standard_output);
    ASSERT_TRUE(report.has("env.VARDEL_ONEFILE_PARENT")) << result.standard_output;
    EXPECT_FALSE(directory_exists(target_folder_of(report)));
}

}  // namespace
