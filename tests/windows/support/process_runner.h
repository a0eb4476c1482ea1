// Starts a Windows process and collects what it did: its full 32-bit exit
// status (Wine's own status cuts it to 8 bits) and its standard output and
// error, each on its own.
#pragma once

#include <map>
#include <optional>
#include <string>

struct process_result {
    unsigned long exit_code = 0;
    std::string standard_output;
    std::string standard_error;
    bool timed_out = false;
};

struct process_options {
    // Variables to set (a value) or remove (nullopt) in the child's copy of
    // this process's environment.
    std::map<std::wstring, std::optional<std::wstring>> environment;
    std::wstring working_directory;  // empty: this process's
    unsigned long timeout_milliseconds = 120000;
    bool capture_standard_output = true;
    bool capture_standard_error = true;
};

// Runs `application` with the raw `command_line` (its first argument
// included, as CreateProcessW takes it).
process_result run_process(const std::wstring& application, const std::wstring& command_line,
                           const process_options& options = {});

// Exit status of the runtime's abort under msvcrt.dll.
constexpr unsigned long kAbortExitStatus = 3;
