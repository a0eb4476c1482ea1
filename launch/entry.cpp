#include <cstdlib>

#include "launch/launch.h"

int launcher_entry(HINSTANCE /*instance*/, HINSTANCE /*previous_instance*/,
                   wchar_t* /*command_line*/, int /*show_command*/) {
    // On a real desktop, abort in a GUI process would otherwise show a modal
    // "abnormal program termination" box and wait for a user. The status
    // stays the runtime's.
    _set_error_mode(_OUT_TO_STDERR);

    // Takes the current directory out of the DLL search order.
    SetDllDirectoryW(L"");

    if (select_role() == role_child) return run_child_role();
    return run_parent_role();
}
