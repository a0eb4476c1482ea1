// The launcher executable's entry: the runtime's GUI start-up calls wWinMain
// with the wide argument vector already built, and passes what it returns to
// exit.
#include <windows.h>

#include "launch/launch.h"

// Switches on the runtime's wildcard expansion of unquoted arguments.
extern "C" {
int _dowildcard = -1;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line,
                    int show_command) {
    return launcher_entry(instance, previous_instance, command_line, show_command);
}
