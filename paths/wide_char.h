// The UTF-16 code unit that the attached data, command lines and Windows
// paths are made of. On Windows it is wchar_t, so launcher code passes it to
// the platform without casts; native builds (host tool, fuzzers, native
// tests) use char16_t, which has the same width.
#pragma once

#include <cstddef>

#if defined(_WIN32)
typedef wchar_t wide_char;
#else
typedef char16_t wide_char;
#endif

// Length of a terminated wide text, in code units.
inline size_t wide_length(const wide_char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}
