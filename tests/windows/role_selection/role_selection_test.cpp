/*
 * Tests how the launcher picks its role from VARDEL_ONEFILE_PARENT and VARDEL_ONEFILE_START.
 * parent_runs_same_executable is first called directly, with this test program as the process that
 * is "this" executable. Whole launches then go through one launcher built for the suite with the
 * probe application, and the probe's report on standard output shows which role ran.
 * running_launch keeps a parent alive with its application asleep. Tests must call
 * wait_for_application before using its parent id, because only the report proves that the parent
 * wrote the handshake and unpacked its folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launch/launch.h"
#include "support/launcher_builder.h"
#include "support/probe_report.h"
#include "support/process_runner.h"
#include "support/test_files.h"

namespace {

const wchar_t kParent[] = L"VARDEL_ONEFILE_PARENT";
const wchar_t kStart[] = L"VARDEL_ONEFILE_START";
// An inherited start time, recognisable in the application's environment.
const wchar_t kInheritedStart[] = L"111111111111111111";

// Plain decimal form, for comparison with the decimal values that the probe reports.
std::string digits_of(unsigned long number) { return std::to_string(number); }

// An empty text is not a number here, so a probe value that is missing or empty fails the check.
bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A process id that named a process which has ended.
unsigned long ended_process_id() {
    std::wstring program = built_programs_directory() + L"\\launcher_stub.exe";
    std::wstring command = L"launcher_stub.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created = {};
    // The child gets no inherited handles and the test does not wait for any output from it; it is
    // only run so that its id can be used.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &created)) {
        ADD_FAILURE() << "cannot start " << narrow(program);
        // Zero becomes the "ended process" row's value after the failure has been recorded, so the
        // run fails rather than testing a live id.
        return 0;
    }
    // Waiting for the end before returning makes the id name a process that has ended rather than
    // one still running.
    WaitForSingleObject(created.hProcess, INFINITE);
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    // dwProcessId is a plain number in the struct, so closing the handles does not affect it.
    return created.dwProcessId;
}

std::wstring short_form(const std::wstring& path) {
    wchar_t buffer[4096];
    DWORD length = GetShortPathNameW(path.c_str(), buffer, 4096);
    // A result of 0 means failure, and a result of 4096 or more is the size the buffer would have
    // needed; both keep the long form.
    return length == 0 || length >= 4096 ? path : std::wstring(buffer, length);
}

// ---- In process: the test program is the live process of "this" executable.

struct same_executable_case {
    const char* what;
    std::wstring value;
    // Expected result of parent_runs_same_executable for value.
    bool same;
};

TEST(ParentRunsSameExecutable, ParsesTheValueAndComparesExecutables) {
    const std::wstring own = std::to_wstring(GetCurrentProcessId());
    // Rows marked true all parse to this process's own id, since leading zeros, blanks, a tab and
    // a plus sign are skipped. Rows marked false either fail the parse (trailing text, empty, sign
    // only, out of range, negative) or name a process that is not this executable.
    const same_executable_case cases[] = {
        {"own process", own, true},
        {"leading zero", L"0" + own, true},
        {"leading blank", L" " + own, true},
        {"leading tab", L"\t" + own, true},
        {"plus sign", L"+" + own, true},
        {"trailing blank", own + L" ", false},
        {"trailing junk", own + L"x", false},
        {"empty", L"", false},
        {"junk", L"abc", false},
        {"sign only", L"+", false},
        {"beyond 32 bits", L"4294967296", false},
        {"far beyond 32 bits", L"99999999999999999999", false},
        {"largest 32-bit number", L"4294967295", false},
        {"negative", L"-1", false},
        {"ended process", std::to_wstring(ended_process_id()), false},
        {"system process of another executable", L"4", false},
    };
    for (const same_executable_case& row : cases) {
        // Names the row in any failure, since every row runs under one test.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(parent_runs_same_executable(row.value.c_str()), row.same);
    }
}

TEST(ParentRunsSameExecutable, ALiveLauncherIsAnotherExecutable) {
    // A launcher parked in its own process: another executable than this test.
    temporary_directory scratch;
    std::wstring launcher = scratch.path() + L"\\other.exe";
    make_launcher(launcher, std::nullopt);
    std::wstring command = L"other.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created = {};
    // A suspended process is enough: it is live and runs another image, and it never reaches the
    // launcher's own logic.
    ASSERT_TRUE(CreateProcessW(launcher.c_str(), command.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &created));
    EXPECT_FALSE(parent_runs_same_executable(std::to_wstring(created.dwProcessId).c_str()));
    // The process is ended and waited for, so it is gone before the scratch folder holding its
    // executable is removed.
    TerminateProcess(created.hProcess, 0);
    WaitForSingleObject(created.hProcess, INFINITE);
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
}

// ---- Whole launches.

// One launcher with the probe application, built once for the suite, in a
// directory with a long name so that it also has a short form.
class RoleSelection : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string probe =
            read_whole_file(built_programs_directory() + L"\\probe_application.dll");
        // The space and length of the directory name give the launcher a short form, which is
        // needed by ALiveParentOfTheSameExecutableMakesAChild.
        launcher_ = std::make_unique<suite_launcher>(attached_data_bytes({{L"app.dll", probe}}),
                                                     L"Launcher directory");
    }
    static void TearDownTestSuite() { launcher_.reset(); }

    // Each launch sets both handshake variables as given, with std::nullopt meaning absent, and
    // passes the probe's variables as std::nullopt.
    static process_result launch(const std::wstring& path, const std::wstring& command_line,
                                 const std::optional<std::wstring>& parent,
                                 const std::optional<std::wstring>& start) {
        process_options options;
        options.environment[kParent] = parent;
        options.environment[kStart] = start;
        options.environment[L"PROBE_ACTION"] = std::nullopt;
        options.environment[L"PROBE_EXIT_CODE"] = std::nullopt;
        return run_process(path, command_line, options);
    }

    static inline std::unique_ptr<suite_launcher> launcher_;
};

struct parent_role_case {
    const char* what;
    std::optional<std::wstring> parent;
    bool start_kept;  // absent or empty: nothing is removed
};

TEST_F(RoleSelection, EveryOtherValueTakesTheParentRole) {
    const std::wstring ended = std::to_wstring(ended_process_id());
    // This test program is not the launcher, so its live id names another executable from the
    // launcher's side.
    const std::wstring another_executable = std::to_wstring(GetCurrentProcessId());
    const parent_role_case cases[] = {
        {"absent", std::nullopt, true},
        {"empty", L"", true},
        {"junk", L"junk", false},
        {"digits then junk", L"12x", false},
        {"beyond 32 bits", L"4294967296", false},
        {"ended process", ended, false},
        {"live process of another executable", another_executable, false},
    };
    for (const parent_role_case& row : cases) {
        SCOPED_TRACE(row.what);
        process_result result =
            launch(launcher_->path, L"app.exe one", row.parent, kInheritedStart);
        ASSERT_EQ(result.exit_code, 0u) << result.standard_output << result.standard_error;
        probe_report report = parse_probe_report(result.standard_output);
        ASSERT_TRUE(report.well_formed) << result.standard_output;

        // The application ran in a child started by a parent: its argv[0] is
        // the module path, not the command's first word.
        EXPECT_EQ(report.value("argv"), narrow(launcher_->path));
        // A fresh parent: its own id, not the stale value.
        std::string parent = report.value("env.VARDEL_ONEFILE_PARENT");
        EXPECT_TRUE(all_digits(parent)) << parent;
        if (row.parent) {
            EXPECT_NE(parent, narrow(*row.parent));
        }
        // The parent must be a new launcher process: it is neither the test program nor, by the
        // check above, the value that was passed in.
        EXPECT_NE(parent, digits_of(GetCurrentProcessId()));

        std::string start = report.value("env.VARDEL_ONEFILE_START");
        if (row.start_kept) {
            EXPECT_EQ(start, narrow(kInheritedStart)) << "the inherited start time is kept";
        } else {
            EXPECT_NE(start, narrow(kInheritedStart)) << "the stale start time is removed";
            // A fresh start value has the same 18-digit form as kInheritedStart.
            EXPECT_EQ(start.size(), 18u);
            EXPECT_TRUE(all_digits(start)) << start;
        }
        // The target folder name joins the parent id and the start value that the application
        // actually saw.
        EXPECT_EQ(report.value("module"), narrow(temp_directory()) + "\\onefile_" + parent +
                                              "_" + start + "\\app.dll");
    }
}

// A launch that is still running: its application sleeps until it is ended.
class running_launch {
public:
    // The application's report reaches the file only through inherited handles. The launch gets
    // its changed environment by altering this process's environment around CreateProcessW and
    // restoring it straight after, so the test program keeps its own values.
    running_launch(const std::wstring& launcher, const std::wstring& output_path)
        : output_path_(output_path) {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        // Sharing read and write lets wait_for_application read the file while the launch is still
        // writing to it.
        HANDLE output = CreateFileW(output_path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherit, CREATE_ALWAYS, 0, nullptr);
        // The launch inherits this process's environment, changed for it.
        std::vector<std::pair<std::wstring, std::optional<std::wstring>>> changes = {
            {kParent, std::nullopt},
            {kStart, kInheritedStart},
            {L"PROBE_ACTION", L"sleep:600000"},
        };
        std::vector<std::optional<std::wstring>> saved;
        for (const auto& [name, value] : changes) {
            wchar_t buffer[256];
            // A length of 0 is taken as unset and is restored as a deletion.
            DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 256);
            saved.push_back(length == 0 ? std::nullopt
                                        : std::optional<std::wstring>(buffer));
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        }
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        std::wstring command = L"app.exe sleeping";
        // Handle inheritance must be on, or the file handles in startup would not reach the
        // launch.
        started_ = CreateProcessW(launcher.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process_) != 0;
        for (size_t i = 0; i < changes.size(); ++i) {
            SetEnvironmentVariableW(changes[i].first.c_str(),
                                    saved[i] ? saved[i]->c_str() : nullptr);
        }
        // Only this process's copy is closed; the launch keeps the handles it inherited.
        CloseHandle(output);
    }

    // The parent started here is waited on for up to 60 seconds and is forced to end with status 1
    // only if it has not finished by then.
    ~running_launch() {
        // Ending the application lets the parent clean up and end by itself.
        if (application_id_ != 0) {
            HANDLE application = OpenProcess(PROCESS_TERMINATE, FALSE, application_id_);
            if (application != nullptr) {
                TerminateProcess(application, 0);
                CloseHandle(application);
            }
        }
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) {
                TerminateProcess(process_.hProcess, 1);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }

    // Waits until the application reports itself; false when it never does.
    bool wait_for_application() {
        if (!started_) return false;
        // There are 1200 polls with waits of up to 100 ms each, so about two minutes in all. The
        // loop stops early when the parent ends before any report has appeared.
        for (int attempt = 0; attempt < 1200; ++attempt) {
            report_ = parse_probe_report(read_whole_file(output_path_));
            if (report_.has("pid")) {
                // The pid in the report is the application's own process, the one the destructor
                // ends.
                application_id_ = std::stoul(report_.value("pid"));
                return true;
            }
            if (WaitForSingleObject(process_.hProcess, 100) == WAIT_OBJECT_0) return false;
        }
        return false;
    }

    // The launcher process started here; a parent role writes this id into VARDEL_ONEFILE_PARENT.
    unsigned long parent_id() const { return process_.dwProcessId; }
    const probe_report& report() const { return report_; }

private:
    std::wstring output_path_;
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
    unsigned long application_id_ = 0;
    probe_report report_;
};

TEST_F(RoleSelection, ALiveParentOfTheSameExecutableMakesAChild) {
    running_launch running(launcher_->path, launcher_->scratch.path() + L"\\running.out");
    ASSERT_TRUE(running.wait_for_application());
    const std::string parent_id = digits_of(running.parent_id());
    ASSERT_EQ(running.report().value("env.VARDEL_ONEFILE_PARENT"), parent_id);
    const std::string target_dll = narrow(temp_directory()) + "\\onefile_" + parent_id + "_" +
                                   narrow(kInheritedStart) + "\\app.dll";
    ASSERT_EQ(running.report().value("module"), target_dll);

    struct form_case {
        const char* what;
        std::wstring path;
    };
    // Both paths name the same file, so both must count as the same executable as the running
    // parent.
    const form_case forms[] = {
        {"same path", launcher_->path},
        {"short directory names", short_form(launcher_->path)},
    };
    for (const form_case& form : forms) {
        SCOPED_TRACE(form.what);
        process_result result =
            launch(form.path, L"again.exe one", std::to_wstring(running.parent_id()),
                   kInheritedStart);
        ASSERT_EQ(result.exit_code, 0u) << result.standard_output << result.standard_error;
        probe_report report = parse_probe_report(result.standard_output);
        // The child role runs the unpacked application in this very process,
        // with its own arguments, and leaves the handshake as it found it.
        EXPECT_EQ(report.all("argv"), (std::vector<std::string>{"again.exe", "one"}));
        EXPECT_EQ(report.value("module"), target_dll);
        EXPECT_EQ(report.value("env.VARDEL_ONEFILE_PARENT"), parent_id);
        EXPECT_EQ(report.value("env.VARDEL_ONEFILE_START"), narrow(kInheritedStart));
        EXPECT_FALSE(report.has("env.VARDEL_ORIGINAL_ARGV0")) << "no parent role ran";
    }

    // A blank or a plus sign passes the parse, so the child role is taken;
    // {PID} then accepts digits only and the process ends abnormally.
    for (const std::wstring& prefix : {std::wstring(L" "), std::wstring(L"+")}) {
        SCOPED_TRACE("prefix '" + narrow(prefix) + "'");
        process_result result =
            launch(launcher_->path, L"again.exe", prefix + std::to_wstring(running.parent_id()),
                   kInheritedStart);
        // The run ends abnormally before the probe writes anything, as the empty standard output
        // shows.
        EXPECT_EQ(result.exit_code, kAbortExitStatus);
        EXPECT_EQ(result.standard_output, "");
    }
}

TEST_F(RoleSelection, ACopyOfTheSameBytesIsAnotherExecutable) {
    running_launch running(launcher_->path, launcher_->scratch.path() + L"\\running_copy.out");
    ASSERT_TRUE(running.wait_for_application());
    std::wstring copy = launcher_->scratch.path() + L"\\copy.exe";
    // FALSE lets an existing copy.exe be overwritten.
    ASSERT_TRUE(CopyFileW(launcher_->path.c_str(), copy.c_str(), FALSE));

    process_result result =
        launch(copy, L"copy.exe", std::to_wstring(running.parent_id()), kInheritedStart);
    ASSERT_EQ(result.exit_code, 0u) << result.standard_error;
    probe_report report = parse_probe_report(result.standard_output);
    // argv[0] being the copy's path shows that the copy took the parent role even though a live
    // parent with identical bytes exists.
    EXPECT_EQ(report.value("argv"), narrow(copy)) << "a parent role started the application";
    EXPECT_NE(report.value("env.VARDEL_ONEFILE_PARENT"), digits_of(running.parent_id()));
    // As in EveryOtherValueTakesTheParentRole, a parent role that rejected the handshake replaces
    // the inherited start value.
    EXPECT_NE(report.value("env.VARDEL_ONEFILE_START"), narrow(kInheritedStart));
}

}  // namespace
