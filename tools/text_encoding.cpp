/*
 * Converts text between UTF-8 and UTF-16. utf8_to_utf16 fails on any bad lead or continuation
 * byte, truncated or overlong sequence, surrogate, or value above U+10FFFF. utf16_to_utf8 never
 * fails and writes U+FFFD for each unpaired surrogate. ascii_to_utf16 widens each byte into one
 * unit.
 */
#include "tools/text_encoding.h"

#include <cstdint>

bool utf8_to_utf16(const std::string& text, std::u16string* result) {
    result->clear();
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code_point;
        size_t length;
        if (lead < 0x80) {
            code_point = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code_point = lead & 0x1F;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code_point = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code_point = lead & 0x07;
            length = 4;
        } else {
            return false;
        }
        // Checked before any continuation byte is read, so no read passes the string's end.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // For example, E0 80 80 decodes to 0, which is below 0x800, so that overlong form is
        // refused.
        static const uint32_t kSmallestOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < kSmallestOfLength[length] || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return false;
        }
        if (code_point >= 0x10000) {
            // For example, U+1F600 becomes 0xF600 here, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 +
            // 0x200 = 0xDE00.
            code_point -= 0x10000;
            result->push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
            result->push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
        } else {
            result->push_back(static_cast<char16_t>(code_point));
        }
        i += length;
    }
    return true;
}

static void append_utf8(std::string* out, uint32_t code_point) {
    if (code_point < 0x80) {
        out->push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string utf16_to_utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        // A high surrogate is combined only with a low surrogate that directly follows it; any
        // other surrogate unit becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(&out, 0xFFFD);
        } else {
            append_utf8(&out, unit);
        }
    }
    return out;
}

std::u16string ascii_to_utf16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}
