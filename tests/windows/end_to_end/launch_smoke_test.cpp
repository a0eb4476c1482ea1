/*
 * Builds a launcher whose attached data holds the probe application and a file in a subfolder,
 * runs it with a quoted argument and a requested exit status, and checks the status and the
 * probe's records.
 */
#include <gtest/gtest.h>

#include "support/launcher_builder.h"
#include "support/probe_report.h"
#include "support/process_runner.h"
#include "support/test_files.h"

TEST(LaunchSmoke, ProbeRunsWithArgumentsAndStatus) {
    temporary_directory scratch;
    std::wstring launcher = scratch.path() + L"\\app.exe";
    std::string probe = read_whole_file(built_programs_directory() + L"\\probe_application.dll");
    // The entry under "sub" makes the parent create a folder before it unpacks.
    make_launcher(launcher, attached_data_bytes({{L"app.dll", probe}, {L"sub\\data.txt", "x"}}));

    process_options options;
    // A status with the high bit set checks that the whole unsigned 32-bit value reaches the
    // caller.
    options.environment[L"PROBE_EXIT_CODE"] = L"0xC0000005";
    process_result result = run_process(launcher, L"app.exe one \"two three\"", options);
    EXPECT_EQ(result.exit_code, 0xC0000005UL) << result.standard_error;
    probe_report report = parse_probe_report(result.standard_output);
    ASSERT_TRUE(report.well_formed) << result.standard_output;
    // There are three records, the program name, "one" and "two three", because the quoted words
    // stay one argument.
    EXPECT_EQ(report.all("argv").size(), 3u);
    EXPECT_EQ(report.value("env.VARDEL_ORIGINAL_ARGV0"), "app.exe");
}
