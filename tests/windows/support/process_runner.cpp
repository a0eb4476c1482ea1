/*
 * Runs a child process with standard input read from NUL and with standard output and error sent
 * to files in a scratch folder. It waits for the child, reads its exit code, and reads the files
 * back once every handle is closed. The child gets a new environment block: this process's
 * variables with the requested changes. The child inherits the three handles. A timeout kills the
 * child and marks the result.
 */
#include "support/process_runner.h"

#include <windows.h>

#include <vector>

#include "support/test_files.h"

namespace {

// An environment block: this process's variables with the changes applied.
std::vector<wchar_t> environment_block(
    const std::map<std::wstring, std::optional<std::wstring>>& changes) {
    std::map<std::wstring, std::wstring> variables;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* at = current; *at != 0; at += wcslen(at) + 1) {
        std::wstring entry = at;
        size_t equals = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        // The search for '=' starts at index 1, so a leading '=' is not taken as the separator.
        // Entries with no later '=' are skipped.
        if (equals == std::wstring::npos) continue;
        variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    FreeEnvironmentStringsW(current);
    // Changes are applied in map order. Setting "path", for example, first removes an inherited
    // "Path" and then adds the new spelling.
    for (const auto& [name, value] : changes) {
        // Names are case-insensitive on Windows: drop every spelling first.
        for (auto it = variables.begin(); it != variables.end();) {
            it = _wcsicmp(it->first.c_str(), name.c_str()) == 0 ? variables.erase(it)
                                                                  : std::next(it);
        }
        if (value) variables[name] = *value;
    }
    // The block is a run of name=value strings, each ending in a zero, with one more zero ending
    // the block. std::map gives them in case-sensitive sorted order.
    std::vector<wchar_t> block;
    for (const auto& [name, value] : variables) {
        std::wstring entry = name + L"=" + value;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

HANDLE inheritable_file(const std::wstring& path) {
    // An inheritable handle is needed because the child receives it through CreateProcessW with
    // handle inheritance turned on.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

}  // namespace

process_result run_process(const std::wstring& application, const std::wstring& command_line,
                           const process_options& options) {
    // Files rather than pipes: nothing to drain while waiting, no deadlock.
    temporary_directory scratch;
    std::wstring output_path = scratch.path() + L"\\stdout";
    std::wstring error_path = scratch.path() + L"\\stderr";
    HANDLE output = options.capture_standard_output ? inheritable_file(output_path)
                                                    : INVALID_HANDLE_VALUE;
    HANDLE error = options.capture_standard_error ? inheritable_file(error_path)
                                                  : INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    // With NUL as its input, a child that reads standard input sees end of file at once instead of
    // waiting.
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;

    std::vector<wchar_t> environment = environment_block(options.environment);
    // CreateProcessW may write into the command-line buffer, so it gets a writable,
    // zero-terminated copy.
    std::vector<wchar_t> command(command_line.begin(), command_line.end());
    command.push_back(0);

    process_result result;
    PROCESS_INFORMATION created = {};
    BOOL started = CreateProcessW(
        application.c_str(), command.data(), nullptr, nullptr, /*bInheritHandles=*/TRUE,
        CREATE_UNICODE_ENVIRONMENT, environment.data(),
        options.working_directory.empty() ? nullptr : options.working_directory.c_str(),
        &startup, &created);
    if (!started) {
        // When the child never starts, this exit code and a message naming GetLastError's code
        // come back. The capture files are still read below.
        result.exit_code = 0xDEADDEAD;
        result.standard_error = "test bench: CreateProcessW failed with " +
                                std::to_string(GetLastError());
    } else {
        CloseHandle(created.hThread);
        // Any result other than WAIT_OBJECT_0 counts as a timeout, including a failed wait.
        if (WaitForSingleObject(created.hProcess, options.timeout_milliseconds) != WAIT_OBJECT_0) {
            result.timed_out = true;
            TerminateProcess(created.hProcess, 0xDEADBEEF);
            // Waiting for the killed process to end makes sure the exit code read next is final.
            WaitForSingleObject(created.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(created.hProcess, &code);
        result.exit_code = code;
        CloseHandle(created.hProcess);
    }
    // INVALID_HANDLE_VALUE marks a stream that was not captured or a file that could not be
    // opened. Those handles are skipped.
    for (HANDLE handle : {input, output, error}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    if (options.capture_standard_output) result.standard_output = read_whole_file(output_path);
    // += keeps a start-failure message ahead of any captured error text. The scratch folder with
    // both files is removed when the function returns.
    if (options.capture_standard_error) result.standard_error += read_whole_file(error_path);
    return result;
}
