// Conversions between the UTF-8 of host file names and command lines and the
// UTF-16 that Windows names and resource strings are made of.
#pragma once

#include <string>

// False when `text` is not well-formed UTF-8 (overlong forms and encoded
// surrogates included).
bool utf8_to_utf16(const std::string& text, std::u16string* result);

// Unpaired surrogates become U+FFFD: the result is for display only.
std::string utf16_to_utf8(const std::u16string& text);

// Text made of ASCII characters only, as UTF-16.
std::u16string ascii_to_utf16(const std::string& text);
