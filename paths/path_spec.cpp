#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "launch/diagnostics.h"
#include "launch/handshake_variables.h"
#include "paths/paths.h"
#include "resources/build_constants.h"

namespace {

// Size of the folder buffers that SHGetFolderPathW fills (MAX_PATH).
constexpr size_t kFolderCapacity = MAX_PATH;
constexpr size_t kNarrowNumberCapacity = 128;
constexpr size_t kTimeTextCapacity = 1024;
// The runtime's character class of decimal digits (_DIGIT).
constexpr wctype_t kDigitClass = 4;

// The output of one expansion: `end` points at its terminator, `remaining`
// counts the units still free there, terminator included.
struct spec_output {
    wchar_t* start;
    wchar_t* end;
    size_t remaining;
};

// Appends a placeholder's value; a value that does not fit aborts.
void append_value(spec_output* output, const wchar_t* value) {
    size_t length = wcslen(value);
    if (length + 1 > output->remaining) fail_limit();
    memcpy(output->end, value, (length + 1) * sizeof(wchar_t));
    output->end += length;
    output->remaining -= length;
}

// Takes every trailing backslash off the output, giving the room back.
void remove_trailing_backslashes(spec_output* output) {
    while (output->end > output->start && output->end[-1] == L'\\') {
        --output->end;
        *output->end = 0;
        ++output->remaining;
    }
}

// Records that `length` units have been written at the output's end.
void advance(spec_output* output, size_t length) {
    output->end += length;
    output->remaining -= length;
}

void expand_temp(spec_output* output) {
    GetTempPathW(static_cast<DWORD>(output->remaining), output->end);
    // The result is not examined: whatever terminated text the call left
    // within the room counts, and a call that delivered nothing adds nothing.
    size_t length = wcsnlen(output->end, output->remaining);
    if (length == output->remaining) length = 0;
    output->end[length] = 0;
    advance(output, length);
}

const wchar_t* program_name() {
    if (__wargv == nullptr || __wargv[0] == nullptr) fail_limit();
    return __wargv[0];
}

bool expand_program_derived(spec_output* output, bool base_only) {
    if (!resolve_path_spec(output->end, L"{PROGRAM}", output->remaining)) return false;
    size_t length = wcslen(output->end);
    if (base_only) {
        if (length >= 4 && _wcsicmp(output->end + length - 4, L".exe") == 0) length -= 4;
    } else {
        wchar_t* last_backslash = wcsrchr(output->end, L'\\');
        if (last_backslash != nullptr) length = static_cast<size_t>(last_backslash - output->end);
    }
    output->end[length] = 0;
    advance(output, length);
    return true;
}

void expand_pid(spec_output* output) {
    wchar_t* value = read_env_narrow(kParentVariable);
    if (value != nullptr) {
        for (const wchar_t* at = value; *at != 0; ++at) {
            if (!iswctype(*at, kDigitClass)) fail_limit();
        }
        wchar_t* copy = read_env_narrow(kParentVariable);
        if (copy == nullptr) fail_limit();
        append_value(output, copy);
        return;
    }
    char number[kNarrowNumberCapacity];
    _snprintf(number, kNarrowNumberCapacity - 1, "%ld",
              static_cast<long>(GetCurrentProcessId()));
    number[kNarrowNumberCapacity - 1] = 0;
    append_widened_text(output->end, output->remaining, number);
    advance(output, wcslen(output->end));
}

bool expand_folder(spec_output* output, int folder_id) {
    wchar_t folder[kFolderCapacity];
    folder[0] = 0;
    if (SHGetFolderPathW(/*hwnd=*/nullptr, folder_id, /*hToken=*/nullptr,
                         SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return false;
    }
    append_value(output, folder);
    remove_trailing_backslashes(output);
    return true;
}

void expand_time(spec_output* output) {
    if (read_env_narrow(kStartVariable) != nullptr) {
        wchar_t* copy = read_env_narrow(kStartVariable);
        if (copy == nullptr) fail_limit();
        append_value(output, copy);
        return;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    long long intervals = static_cast<long long>(
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    wchar_t text[kTimeTextCapacity];
    _snwprintf(text, kTimeTextCapacity - 1, L"%lld", intervals);
    text[kTimeTextCapacity - 1] = 0;

    // Pins the time for later expansions and for every process started from
    // here, the child above all. A failed set is not examined.
    wchar_t name[kVariableNameCapacity];
    name[0] = 0;
    append_widened_text(name, kVariableNameCapacity, kStartVariable);
    SetEnvironmentVariableW(name, text);
    append_value(output, text);
}

// Expands one placeholder by name. False for an unknown name or a failed
// folder lookup.
bool expand_variable(spec_output* output, const wchar_t* name) {
    if (_wcsicmp(name, L"TEMP") == 0) {
        expand_temp(output);
        remove_trailing_backslashes(output);
    } else if (_wcsicmp(name, L"PROGRAM") == 0) {
        append_value(output, program_name());
    } else if (_wcsicmp(name, L"PROGRAM_BASE") == 0) {
        return expand_program_derived(output, /*base_only=*/true);
    } else if (_wcsicmp(name, L"PROGRAM_DIR") == 0) {
        return expand_program_derived(output, /*base_only=*/false);
    } else if (_wcsicmp(name, L"PID") == 0) {
        expand_pid(output);
    } else if (_wcsicmp(name, L"HOME") == 0) {
        return expand_folder(output, CSIDL_PROFILE);
    } else if (_wcsicmp(name, L"CACHE_DIR") == 0) {
        return expand_folder(output, CSIDL_LOCAL_APPDATA);
    } else if (_wcsicmp(name, L"COMPANY") == 0) {
        append_value(output, kCompanyName);
    } else if (_wcsicmp(name, L"PRODUCT") == 0) {
        append_value(output, kProductName);
    } else if (_wcsicmp(name, L"VERSION") == 0) {
        append_value(output, kProductVersion);
    } else if (_wcsicmp(name, L"TIME") == 0) {
        expand_time(output);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool resolve_path_spec(wchar_t* output_buffer, const wchar_t* spec, size_t capacity) {
    if (capacity == 0) fail_limit();
    spec_output output = {output_buffer, output_buffer, capacity};
    *output.end = 0;

    wchar_t name[kPlaceholderNameCapacity];
    size_t name_length = 0;
    bool inside = false;
    // A name longer than its buffer can match no variable; it is not stored
    // beyond the buffer and fails the expansion when it closes.
    bool name_too_long = false;

    for (const wchar_t* at = spec; *at != 0; ++at) {
        if (*at == L'{') {
            inside = true;
            name_length = 0;
            name_too_long = false;
        } else if (inside && *at == L'}') {
            inside = false;
            if (name_too_long) return false;
            name[name_length] = 0;
            if (!expand_variable(&output, name)) return false;
        } else if (inside) {
            if (name_length + 1 < kPlaceholderNameCapacity) {
                name[name_length++] = *at;
            } else {
                name_too_long = true;
            }
        } else {
            // A literal, a stray "}" included.
            if (output.remaining < 2) return false;
            *output.end = *at;
            advance(&output, 1);
            *output.end = 0;
        }
    }
    return true;
}
