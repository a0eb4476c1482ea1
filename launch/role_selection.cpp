/*
 * Decides whether this process is the child of a launch. A parent-ID variable selects the child
 * role only when it names a live process whose module path, resolved the same way as our own, is
 * identical; otherwise the parent role is chosen and both handshake variables are removed.
 */
#include <windows.h>
#include <psapi.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "launch/handshake_variables.h"
#include "launch/launch.h"
#include "paths/paths.h"

// Capacity of the named process's module path, terminator included.
constexpr size_t kParentModulePathCapacity = 2048;

launcher_role select_role() {
    wchar_t* parent_id_text = read_env_narrow(kParentVariable);
    // Without the variable nothing is removed.
    if (parent_id_text == nullptr) return role_parent;
    if (parent_runs_same_executable(parent_id_text)) return role_child;

    // A stale handshake, inherited from somewhere else: start afresh.
    set_handshake_variable(kParentVariable, /*value=*/nullptr);
    // Cleared so that neither value reaches the child this parent starts.
    set_handshake_variable(kStartVariable, /*value=*/nullptr);
    return role_parent;
}

bool parent_runs_same_executable(const wchar_t* parent_id_text) {
    errno = 0;
    wchar_t* end = nullptr;
    unsigned long parent_id = wcstoul(parent_id_text, &end, 10);
    // Rejects overflow and trailing characters, so "123x" is refused rather than read as 123.
    if (errno != 0 || end == nullptr || *end != 0) return false;

    // Opened with the access the module-path query needs.
    HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                                /*bInheritHandle=*/FALSE, parent_id);
    if (parent == nullptr) return false;

    wchar_t parent_path[kParentModulePathCapacity];
    if (K32GetModuleFileNameExW(parent, /*hModule=*/nullptr, parent_path,
                                kParentModulePathCapacity) == 0) {
        CloseHandle(parent);
        return false;
    }
    resolve_final_path(parent_path, kParentModulePathCapacity);
    // Both paths are resolved and compared exactly, unit by unit.
    bool same = wcscmp(parent_path, own_executable_path(/*resolved=*/true)) == 0;
    CloseHandle(parent);
    return same;
}
