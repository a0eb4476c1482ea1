#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "launch/diagnostics.h"
#include "paths/paths.h"

wchar_t* read_env(const wchar_t* name) {
    // 64 KiB on the stack, private to this call; the image reserves 2 MiB.
    wchar_t value[kEnvironmentValueCapacity];
    value[0] = 0;
    DWORD length = GetEnvironmentVariableW(name, value, kEnvironmentValueCapacity);
    // 0: absent or empty. Above the capacity: the size it would need.
    if (length == 0 || length > kEnvironmentValueCapacity) return nullptr;
    return _wcsdup(value);
}

wchar_t* read_env_narrow(const char* name) {
    wchar_t wide_name[kVariableNameCapacity];
    wide_name[0] = 0;
    append_widened_text(wide_name, kVariableNameCapacity, name);
    return read_env(wide_name);
}

void append_widened_text(wchar_t* buffer, size_t capacity, const char* text) {
    for (const char* at = text; *at != 0; ++at) {
        // One byte at a time, in the runtime's current locale.
        char single[2] = {*at, 0};
        wchar_t converted[2] = {0, 0};
        if (mbstowcs(converted, single, 2) != 1) fail_limit();

        size_t length = wcslen(buffer);
        if (length + 2 > capacity) fail_limit();
        buffer[length] = converted[0];
        buffer[length + 1] = 0;
    }
}
