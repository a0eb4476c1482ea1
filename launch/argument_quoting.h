// Quoting of one command-line argument so that the platform's documented
// splitting (CommandLineToArgvW and the C runtime's start-up) gives back
// exactly that argument. No Windows API: shared with the host tool and the
// fuzzers.
#pragma once

#include <cstddef>

#include "paths/wide_char.h"

// A bounded wide text under construction: `length` units in `text`, always
// terminated, never more than `capacity` units with the terminator.
struct wide_text_builder {
    wide_char* text;
    size_t capacity;
    size_t length;
};

// Appends `count` copies of `unit`; false, with nothing appended, when they
// and the terminator do not fit.
bool append_units(wide_text_builder* builder, wide_char unit, size_t count);

// Appends `argument` in quoted form. False when the text would not fit; the
// builder then holds a prefix of the quoted form, still terminated.
bool append_quoted_argument_to(wide_text_builder* builder, const wide_char* argument);
