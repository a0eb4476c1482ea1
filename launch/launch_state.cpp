// The process-wide state of launch control, in one place.
#include "launch/launch.h"
#include "resources/build_constants.h"

const wchar_t* const target_directory_spec = kTargetDirectorySpec;
wchar_t target_directory[kTargetDirectoryCapacity + 1];
wchar_t module_path[kModulePathCapacity];
wchar_t child_command_line[kChildCommandLineCapacity];
HANDLE child_process = nullptr;
SRWLOCK child_process_lock = SRWLOCK_INIT;
