#include <cstdlib>

#include "attached_data/attached_data.h"
#include "launch/diagnostics.h"
#include "launch/launch.h"

int start_application_dll() {
    // The cookie is never needed: the directory stays searched until the end.
    AddDllDirectory(target_directory);

    // The DLL's own directory, the target directory and System32 only: never
    // the launcher's directory, the current directory or PATH.
    HMODULE application = LoadLibraryExW(application_dll_path, /*hFile=*/nullptr,
                                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                             LOAD_LIBRARY_SEARCH_USER_DIRS |
                                             LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (application == nullptr) {
        report_system_error("Error, load DLL.", GetLastError());
        exit(kFailureExitStatus);
    }

    run_code_function run_code = reinterpret_cast<run_code_function>(
        reinterpret_cast<void*>(GetProcAddress(application, "run_code")));
    if (run_code == nullptr) fail_startup("Error, DLL entry point not found.");

    return run_code(__argc, __wargv);
}
