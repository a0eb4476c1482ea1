#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "launch/diagnostics.h"
#include "paths/paths.h"

// The own path in both forms; an empty cache has not been filled yet. Written
// once each by own_executable_path, on the main thread.
static wchar_t plain_own_path[kOwnPathCapacity];
static wchar_t resolved_own_path[kOwnPathCapacity];

const wchar_t* own_executable_path(bool resolved) {
    wchar_t* cache = resolved ? resolved_own_path : plain_own_path;
    if (cache[0] != 0) return cache;

    DWORD length = GetModuleFileNameW(/*hModule=*/nullptr, cache, kOwnPathCapacity);
    // A result equal to the size means the system truncated the name: a cut
    // path must never stand for the whole one.
    if (length == 0 || length >= kOwnPathCapacity) {
        cache[0] = 0;
        fail_limit();
    }
    if (resolved) resolve_final_path(cache, kOwnPathCapacity);
    return cache;
}

typedef DWORD(WINAPI* final_path_function)(HANDLE, LPWSTR, DWORD, DWORD);

static bool starts_with(const wchar_t* text, const wchar_t* prefix) {
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

void resolve_final_path(wchar_t* path, size_t capacity) {
    HANDLE file = CreateFileW(path, /*dwDesiredAccess=*/0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
    if (file == INVALID_HANDLE_VALUE) fail_limit();

    // Looked up at run time: older systems lack it, and then the path stays.
    final_path_function get_final_path = reinterpret_cast<final_path_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("Kernel32.dll"),
                                               "GetFinalPathNameByHandleW")));
    if (get_final_path != nullptr) {
        DWORD length = get_final_path(file, path, static_cast<DWORD>(capacity),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(file);
        if (length > capacity - 1) fail_limit();
    } else {
        CloseHandle(file);
    }

    if (starts_with(path, L"\\\\?\\") && wcslen(path) > 5 && path[5] == L':') {
        // \\?\D:\dir\file -> D:\dir\file
        memmove(path, path + 4, (wcslen(path + 4) + 1) * sizeof(wchar_t));
    } else if (starts_with(path, L"\\\\?\\UNC\\")) {
        // \\?\UNC\server\share\file -> \\server\share\file
        memmove(path, path + 6, (wcslen(path + 6) + 1) * sizeof(wchar_t));
        path[0] = L'\\';
    }
    shorten_directory_part(path, capacity);
}

// Appends `text` behind the path's content, or aborts when it does not fit.
static void append_or_fail(wchar_t* path, size_t capacity, const wchar_t* text) {
    size_t length = wcslen(path);
    size_t added = wcslen(text);
    if (length + added + 1 > capacity) fail_limit();
    memcpy(path + length, text, (added + 1) * sizeof(wchar_t));
}

void shorten_directory_part(wchar_t* path, size_t capacity) {
    wchar_t* last_backslash = wcsrchr(path, L'\\');
    wchar_t* last_component = nullptr;
    if (last_backslash != nullptr) {
        *last_backslash = 0;
        last_component = _wcsdup(last_backslash + 1);
        // Without the copy the path would silently lose its file name.
        if (last_component == nullptr) fail_limit();
    }

    DWORD needed = GetShortPathNameW(path, /*lpszShortPath=*/nullptr, 0);
    if (needed != 0) {
        wchar_t* short_form = static_cast<wchar_t*>(malloc((needed + 1) * sizeof(wchar_t)));
        if (short_form == nullptr) fail_limit();
        DWORD length = GetShortPathNameW(path, short_form, needed);
        if (length > needed) fail_limit();
        // The directory may vanish between the two calls; the room then holds
        // nothing usable and the directory part stays as it was.
        if (length != 0) {
            if (length + 1 > capacity) fail_limit();
            memcpy(path, short_form, (length + 1) * sizeof(wchar_t));
        }
        free(short_form);
    }

    if (last_backslash != nullptr) {
        append_or_fail(path, capacity, L"\\");
        append_or_fail(path, capacity, last_component);
        free(last_component);
    }
}
