#include "launch/diagnostics.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int report_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // One formatted call holds the stream's lock for the whole line.
    int written = vfprintf(stderr, format, arguments);
    va_end(arguments);
    return written;
}

int report_system_error(const char* message, unsigned long code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   /*lpSource=*/nullptr, code, /*dwLanguageId=*/0x0409,
                   reinterpret_cast<char*>(&text), /*nSize=*/0, /*Arguments=*/nullptr);
    // The runtime's formatter writes "(null)" when there is no text. The
    // system's buffer is not freed: the caller ends the process at once.
    return report_error("%s ([Error %ld] %s)\n", message, static_cast<long>(code), text);
}

void fail_startup(const char* message) {
    puts(message);
    exit(kFailureExitStatus);
}

void fail_spec_expansion(const wchar_t* spec) {
    report_error("Error, couldn't runtime expand spec '%ls'.\n", spec);
    abort();
}

void fail_limit() {
    abort();
}
