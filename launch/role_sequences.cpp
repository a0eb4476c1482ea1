/*
 * Runs the parent and child sequences. Both resolve the target directory from the same spec and
 * locate the attached data before any unpacking. The parent exports its ID, registers the console
 * handler, unpacks, exports the launcher's directory and argv[0], then starts the child; the child
 * unpacks and starts the application DLL.
 */
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "attached_data/attached_data.h"
#include "launch/diagnostics.h"
#include "launch/handshake_variables.h"
#include "launch/launch.h"
#include "paths/paths.h"

namespace {

constexpr size_t kProcessIdTextCapacity = 128;

// Pins this process as the parent of the launch, for role selection in the
// child and for {PID}.
void export_parent_id() {
    char narrow_id[kProcessIdTextCapacity];
    // The last unit is set by hand, as _snprintf leaves a full buffer unterminated.
    _snprintf(narrow_id, kProcessIdTextCapacity - 1, "%ld",
              static_cast<long>(GetCurrentProcessId()));
    narrow_id[kProcessIdTextCapacity - 1] = 0;
    wchar_t wide_id[kProcessIdTextCapacity];
    wide_id[0] = 0;
    append_widened_text(wide_id, kProcessIdTextCapacity, narrow_id);
    set_handshake_variable(kParentVariable, wide_id);
}

// Tells the application where the launcher executable lies.
void export_launcher_directory() {
    wchar_t directory[kOwnPathCapacity];
    const wchar_t* own_path = own_executable_path(/*resolved=*/false);
    // An over-long path ends the process instead of being cut.
    if (wcslen(own_path) + 1 > kOwnPathCapacity) fail_limit();
    wcscpy(directory, own_path);
    wchar_t* last_backslash = wcsrchr(directory, L'\\');
    // Without a backslash the whole path is exported.
    if (last_backslash != nullptr) *last_backslash = 0;
    set_handshake_variable(kDirectoryVariable, directory);
}

}  // namespace

int run_parent_role() {
    export_parent_id();
    bool resolved = resolve_path_spec(target_directory, target_directory_spec,
                                      kTargetDirectoryCapacity);
    locate_attached_data();
    if (!resolved) fail_spec_expansion(target_directory_spec);

    // Registered before unpacking, so a console event during unpacking still removes the target
    // directory.
    if (!SetConsoleCtrlHandler(on_console_control, TRUE)) {
        fail_startup("Error, failed to register signal handler.");
    }
    unpack_attached_data(role_parent);

    export_launcher_directory();
    set_handshake_variable(kOriginalArgv0Variable, __wargv[0]);
    // Every variable is set before this call, so the child inherits them all.
    return launch_child();
}

int run_child_role() {
    bool resolved = resolve_path_spec(target_directory, target_directory_spec,
                                      kTargetDirectoryCapacity);
    locate_attached_data();
    // The child neither exports variables nor registers a console handler.
    if (!resolved) fail_spec_expansion(target_directory_spec);

    unpack_attached_data(role_child);
    return start_application_dll();
}
