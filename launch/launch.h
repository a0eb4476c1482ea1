// Launch control: the entry and its role selection, the two role sequences,
// starting the child, starting the application DLL, and cleanup.
#pragma once

#include <windows.h>

#include <cstddef>

// ---- Shared launch state (defined in launch_state.cpp) --------------------

constexpr size_t kTargetDirectoryCapacity = 4096;
constexpr size_t kModulePathCapacity = 4096;
constexpr size_t kChildCommandLineCapacity = 32768;

// Built-in spec of the target directory, expanded by both roles.
extern const wchar_t* const target_directory_spec;
// The resolved target directory, at most kTargetDirectoryCapacity units with
// its terminator. Written once by the role sequence, read by the unpacker,
// the DLL start and the cleanup. One unit more than its capacity and zero
// beyond the path, so even a path of full length is followed by the second
// zero that the removal's list form needs.
extern wchar_t target_directory[kTargetDirectoryCapacity + 1];
// The running executable as the system loaded it; filled by launch_child.
extern wchar_t module_path[kModulePathCapacity];
// The child's command line, built by launch_child.
extern wchar_t child_command_line[kChildCommandLineCapacity];
// The running child, or null. Set and cleared by the main thread under
// child_process_lock; the console handler reads it under the same lock.
extern HANDLE child_process;
extern SRWLOCK child_process_lock;

enum launcher_role { role_parent, role_child };

// ---- Entry and role selection ---------------------------------------------

int launcher_entry(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
                   int show_command);
// The start steps: settles the role, removing a stale handshake.
launcher_role select_role();
// True when `parent_id_text` names a live process running this executable.
bool parent_runs_same_executable(const wchar_t* parent_id_text);

// ---- Role sequences --------------------------------------------------------

int run_parent_role();
int run_child_role();

// ---- Child process ----------------------------------------------------------

// Starts this executable again as the child, waits, cleans up and gives the
// child's exit status.
int launch_child();
// Appends one argument to child_command_line in quoted form; aborts when it
// does not fit.
void append_quoted_argument(const wchar_t* argument);

// ---- Application DLL --------------------------------------------------------

typedef int (*run_code_function)(int argc, wchar_t** argv);
// Loads the application DLL from the target directory and runs its run_code.
int start_application_dll();

// ---- Shutdown and cleanup --------------------------------------------------

// Stops a running child (console events only) and removes the target
// directory with retries.
void cleanup_child_and_target();
BOOL WINAPI on_console_control(DWORD event);
