#include <windows.h>
#include <shellapi.h>

#include "attached_data/attached_data.h"
#include "launch/launch.h"

namespace {

// How long a console event gives a running child to end by itself.
constexpr DWORD kChildGraceMilliseconds = 5000;
// Removal attempts after the first, and the pause before each.
constexpr int kRemovalRetries = 20;
constexpr DWORD kRemovalPauseMilliseconds = 100;

// A duplicate of the child's handle, taken under the lock so that the main
// thread may close its own at any time; null when no child runs.
HANDLE duplicate_child_handle() {
    HANDLE duplicate = nullptr;
    AcquireSRWLockExclusive(&child_process_lock);
    if (child_process != nullptr) {
        if (!DuplicateHandle(GetCurrentProcess(), child_process, GetCurrentProcess(),
                             &duplicate, /*dwDesiredAccess=*/0, /*bInheritHandle=*/FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            duplicate = nullptr;
        }
    }
    ReleaseSRWLockExclusive(&child_process_lock);
    return duplicate;
}

void stop_running_child() {
    HANDLE child = duplicate_child_handle();
    if (child == nullptr) return;
    if (WaitForSingleObject(child, kChildGraceMilliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(child, 0);
    }
    CloseHandle(child);
}

void request_removal() {
    SHFILEOPSTRUCTW removal = {};
    removal.hwnd = nullptr;
    removal.wFunc = FO_DELETE;
    // The target directory buffer is zero beyond the path: a list of one.
    removal.pFrom = target_directory;
    removal.pTo = L"";
    removal.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    removal.fAnyOperationsAborted = FALSE;
    removal.hNameMappings = nullptr;
    removal.lpszProgressTitle = L"";
    SHFileOperationW(&removal);
}

bool target_directory_remains() {
    DWORD attributes = GetFileAttributesW(target_directory);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void cleanup_child_and_target() {
    stop_running_child();
    if (!unpack_started.load()) return;

    request_removal();
    for (int retry = 0; retry < kRemovalRetries; ++retry) {
        if (!target_directory_remains()) return;
        Sleep(kRemovalPauseMilliseconds);
        request_removal();
    }
}

BOOL WINAPI on_console_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            cleanup_child_and_target();
            break;
        default:
            break;
    }
    // Not handled: the next handler runs and the system's default ends us.
    return FALSE;
}
