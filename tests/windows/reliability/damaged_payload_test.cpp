// Damaged attached data, end to end: every row ends with one line beginning
// "Error, " and status 2, in bounded time, and nothing is written anywhere but
// the launch's own target folder: the launcher's folder, the working folder
// and the temp folder (pointed at a scratch folder) are looked at afterwards.
#include <gtest/gtest.h>
#include <windows.h>


#include "end_to_end/launch_harness.h"
#include "reliability_native/damaged_payloads.h"

namespace {

// A launch that takes longer than this counts as a hang.
constexpr unsigned long kHangMilliseconds = 60000;

class DamagedPayloads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new temporary_directory();
        rows_ = new std::vector<damaged_payload>(damaged_payloads(probe_dll_bytes()));
        for (size_t i = 0; i < rows_->size(); ++i) {
            CreateDirectoryW(launcher_folder(i).c_str(), nullptr);
            make_launcher(launcher_folder(i) + L"\\damaged.exe", (*rows_)[i].attached_data);
        }
    }
    static void TearDownTestSuite() {
        delete rows_;
        delete scratch_;
    }
    // Each launcher alone in its folder, so that anything written beside it shows.
    static std::wstring launcher_folder(size_t index) {
        return scratch_->path() + L"\\launcher_" + std::to_wstring(index);
    }

    static temporary_directory* scratch_;
    static std::vector<damaged_payload>* rows_;
};

temporary_directory* DamagedPayloads::scratch_ = nullptr;
std::vector<damaged_payload>* DamagedPayloads::rows_ = nullptr;

TEST_F(DamagedPayloads, OneErrorLineStatusTwoNothingOutsideTheTargetFolder) {
    RecordProperty("rows", static_cast<int>(rows_->size()));  // for scripts/reliability-report
    for (size_t i = 0; i < rows_->size(); ++i) {
        const damaged_payload& row = (*rows_)[i];
        SCOPED_TRACE(row.name);
        temporary_directory temp;
        temporary_directory work;
        std::wstring start = unique_start_value();
        process_options options;
        options.environment[L"TMP"] = temp.path();
        options.environment[L"TEMP"] = temp.path();
        options.environment[L"VARDEL_ONEFILE_PARENT"] = std::nullopt;
        options.environment[L"VARDEL_ONEFILE_START"] = start;
        options.working_directory = work.path();
        options.timeout_milliseconds = kHangMilliseconds;
        process_result result =
            run_process(launcher_folder(i) + L"\\damaged.exe", L"damaged.exe argument", options);

        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_code, 2UL);
        std::string expected = row.refusal == expected_refusal::header
                                   ? "Error, couldn't find attached data header.\n"
                                   : "Error, attached data is damaged.\n";
        EXPECT_EQ(without_carriage_returns(result.standard_output), expected);
        EXPECT_EQ(result.standard_error, "");

        EXPECT_EQ(list_directory(launcher_folder(i)), std::vector<std::wstring>{L"damaged.exe"});
        EXPECT_TRUE(list_directory(work.path()).empty());
        // The temp folder holds at most this launch's target folder.
        for (const std::wstring& name : list_directory(temp.path())) {
            bool own_target = name.rfind(L"onefile_", 0) == 0 && name.size() > start.size() &&
                              name.compare(name.size() - start.size(), start.size(), start) == 0;
            EXPECT_TRUE(own_target) << "written outside the target folder: " << narrow(name);
        }
    }
}

}  // namespace
