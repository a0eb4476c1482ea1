// Failure reporting: every failure the launcher recognises ends up here, as
// one English line beginning "Error, " on a standard stream.
#pragma once

// Formats to standard error in one piece. Returns the characters written.
int report_error(const char* format, ...);

// Writes "<message> ([Error <code as signed>] <system text>)" to standard
// error; the caller ends the process right after.
int report_system_error(const char* message, unsigned long code);

// Writes `message` and a line feed to standard output, then exits with 2.
[[noreturn]] void fail_startup(const char* message);

// Reports a path spec that could not be expanded, then aborts.
[[noreturn]] void fail_spec_expansion(const wchar_t* spec);

// Exit status after every reported failure.
constexpr int kFailureExitStatus = 2;

// Ends the process abnormally, without a message: a built-in limit was
// exceeded.
[[noreturn]] void fail_limit();
