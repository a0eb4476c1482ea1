// The application DLL's own imports are found in its own folder and at the
// top level of the target folder, and nowhere else the launcher could be
// tricked into: not beside the launcher, not in the current folder.
#include <gtest/gtest.h>

#include "end_to_end/launch_harness.h"

namespace {

TEST(DllSearch, CompanionsFoundOnlyInsideTheTargetFolder) {
    const std::string application = built_file_bytes(L"companion_application.dll");
    const std::string local = built_file_bytes(L"companion_local.dll");
    const std::string shared = built_file_bytes(L"companion_shared.dll");
    const struct {
        const char* name;
        std::vector<archive_entry> entries;
        unsigned long expected_status;
    } cases[] = {
        {"BothInside",
         {{L"bin\\app.dll", application},
          {L"bin\\companion_local.dll", local},
          {L"companion_shared.dll", shared}},
         42},
        {"LocalOnlyOutside",
         {{L"bin\\app.dll", application}, {L"companion_shared.dll", shared}}, 2},
        {"SharedOnlyOutside",
         {{L"bin\\app.dll", application}, {L"bin\\companion_local.dll", local}}, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both companions lie beside the launcher and in the current folder.
        temporary_directory launcher_folder;
        temporary_directory current;
        for (const std::wstring& folder : {launcher_folder.path(), current.path()}) {
            write_whole_file(folder + L"\\companion_local.dll", local);
            write_whole_file(folder + L"\\companion_shared.dll", shared);
        }
        std::wstring launcher = launcher_folder.path() + L"\\app.exe";
        make_launcher(launcher, attached_data_bytes(row.entries));
        process_options options;
        options.working_directory = current.path();
        process_result result = run_process(launcher, L"app.exe", options);

        EXPECT_EQ(result.exit_code, row.expected_status) << result.standard_error;
        if (row.expected_status == 42) {
            EXPECT_EQ(result.standard_output, "companions:40+2\n");
            EXPECT_EQ(result.standard_error, "");
        } else {
            EXPECT_EQ(without_carriage_returns(result.standard_error),
                      "Error, load DLL. ([Error 126] " + system_error_text(126) + ")\n");
        }
    }
}

}  // namespace
