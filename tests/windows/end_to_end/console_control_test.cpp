// The console handler's cleanup around a real running child. Wine 8.0 cannot
// deliver a console event to the launcher, a GUI-subsystem process: started
// with CREATE_NEW_CONSOLE it has no console to attach to (AttachConsole fails
// with error 6), and started in a new process group of the caller's console,
// GenerateConsoleCtrlEvent fails with error 12. So a driver plays the parent
// and calls the handler directly, on a thread of its own as the system would.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "end_to_end/launch_harness.h"

namespace {

std::map<std::string, std::string> key_values(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(without_carriage_returns(text));
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

struct handler_case {
    const char* name;
    unsigned event;
    const wchar_t* child_milliseconds;  // how long the stand-in child runs
    bool unpack_started;
    const char* expected_child_exit;
    bool expected_folder_exists;
};

TEST(ConsoleControl, HandlerStopsTheChildAndRemovesTheFolder) {
    const handler_case cases[] = {
        // The child ends within the wait: its own status stands.
        {"InterruptChildEndsInTime", 0, L"300", true, "7", false},
        {"BreakChildEndsInTime", 1, L"300", true, "7", false},
        {"CloseChildEndsInTime", 2, L"300", true, "7", false},
        {"LogoffChildEndsInTime", 5, L"300", true, "7", false},
        {"ShutdownChildEndsInTime", 6, L"300", true, "7", false},
        // The child outlives the wait: it is terminated with exit code 0.
        {"InterruptChildTerminated", 0, L"60000", true, "0", false},
        // Nothing unpacked yet: the child is still handled, nothing removed.
        {"BeforeUnpacking", 0, L"300", false, "7", true},
        // Undefined events: nothing happens.
        {"Event3", 3, L"300", true, "7", true},
        {"Event4", 4, L"300", true, "7", true},
        {"Event7", 7, L"300", true, "7", true},
    };
    const std::wstring driver = built_programs_directory() + L"\\console_handler_driver.exe";
    for (const handler_case& row : cases) {
        SCOPED_TRACE(row.name);
        temporary_directory scratch;
        std::wstring folder = scratch.path() + L"\\onefile_target";
        process_result result = run_process(
            driver, L"console_handler_driver.exe handle \"" + folder + L"\" " +
                        std::to_wstring(row.event) + L" " + row.child_milliseconds +
                        (row.unpack_started ? L" 1" : L" 0"));
        ASSERT_EQ(result.exit_code, 0UL) << result.standard_error;
        std::map<std::string, std::string> reported = key_values(result.standard_output);
        // The handler never claims the event: the system's default ends the
        // process.
        EXPECT_EQ(reported["handler_result"], "0");
        EXPECT_EQ(reported["child_exit"], row.expected_child_exit);
        EXPECT_EQ(reported["folder_exists"], row.expected_folder_exists ? "1" : "0");
    }
}

}  // namespace
