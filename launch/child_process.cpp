#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "launch/argument_quoting.h"
#include "launch/diagnostics.h"
#include "launch/launch.h"

// Builds child_command_line across calls of append_quoted_argument.
static wide_text_builder command_line_builder = {child_command_line,
                                                 kChildCommandLineCapacity, 0};

void append_quoted_argument(const wchar_t* argument) {
    if (!append_quoted_argument_to(&command_line_builder, argument)) fail_limit();
}

static void fill_module_path() {
    if (module_path[0] != 0) return;
    DWORD length = GetModuleFileNameW(/*hModule=*/nullptr, module_path, kModulePathCapacity);
    // A truncated name would start some other file, or none.
    if (length == 0 || length >= kModulePathCapacity) fail_limit();
}

// Rebuilds the parent's own command line for the child: the module path in
// the first place, every argument re-quoted, wildcards left for the child's
// runtime to expand.
static void build_child_command_line() {
    int argument_count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argument_count);
    if (arguments == nullptr) {
        report_system_error("Error, couldn't split command line.", GetLastError());
        exit(kFailureExitStatus);
    }
    command_line_builder.length = 0;
    child_command_line[0] = 0;
    for (int i = 0; i < argument_count; ++i) {
        if (i > 0 && !append_units(&command_line_builder, L' ', 1)) fail_limit();
        append_quoted_argument(i == 0 ? module_path : arguments[i]);
    }
    if (argument_count == 0) append_quoted_argument(module_path);
    LocalFree(arguments);
}

int launch_child() {
    fill_module_path();

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

    build_child_command_line();

    PROCESS_INFORMATION created = {};
    if (!CreateProcessW(module_path, child_command_line, /*lpProcessAttributes=*/nullptr,
                        /*lpThreadAttributes=*/nullptr, /*bInheritHandles=*/TRUE,
                        NORMAL_PRIORITY_CLASS, /*lpEnvironment=*/nullptr,
                        /*lpCurrentDirectory=*/nullptr, &startup, &created)) {
        report_system_error("Error, couldn't launch child", GetLastError());
        exit(kFailureExitStatus);
    }
    CloseHandle(created.hThread);

    DWORD status = 0;
    AcquireSRWLockExclusive(&child_process_lock);
    child_process = created.hProcess;
    ReleaseSRWLockExclusive(&child_process_lock);

    WaitForSingleObject(created.hProcess, INFINITE);
    if (!GetExitCodeProcess(created.hProcess, &status)) status = 1;

    // The console handler works on its own duplicate, taken under the lock,
    // so it never waits on a handle closed here.
    AcquireSRWLockExclusive(&child_process_lock);
    CloseHandle(child_process);
    child_process = nullptr;
    ReleaseSRWLockExclusive(&child_process_lock);

    cleanup_child_and_target();
    return static_cast<int>(status);
}
