/*
 * Widens a narrow handshake name into a bounded buffer, then sets or removes that environment
 * variable.
 */
#include "launch/handshake_variables.h"

#include <windows.h>

#include "paths/paths.h"

void set_handshake_variable(const char* narrow_name, const wchar_t* value) {
    wchar_t name[kVariableNameCapacity];
    name[0] = 0;
    append_widened_text(name, kVariableNameCapacity, narrow_name);
    SetEnvironmentVariableW(name, value);
}
