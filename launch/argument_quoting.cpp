#include "launch/argument_quoting.h"

bool append_units(wide_text_builder* builder, wide_char unit, size_t count) {
    if (builder->capacity == 0 || count > builder->capacity - 1 - builder->length) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) builder->text[builder->length++] = unit;
    builder->text[builder->length] = 0;
    return true;
}

// The characters that make the splitter end or reinterpret an argument.
static bool needs_quotes(const wide_char* argument) {
    if (argument[0] == 0) return true;  // an empty argument must be written as ""
    for (const wide_char* at = argument; *at != 0; ++at) {
        switch (*at) {
            case u' ': case u'\t': case u'\n': case u'\v': case u'"':
                return true;
            default:
                break;
        }
    }
    return false;
}

bool append_quoted_argument_to(wide_text_builder* builder, const wide_char* argument) {
    if (!needs_quotes(argument)) {
        for (const wide_char* at = argument; *at != 0; ++at) {
            if (!append_units(builder, *at, 1)) return false;
        }
        return true;
    }

    if (!append_units(builder, u'"', 1)) return false;
    const wide_char* at = argument;
    while (*at != 0) {
        size_t backslashes = 0;
        while (*at == u'\\') {
            ++backslashes;
            ++at;
        }
        if (*at == 0) {
            // Doubled, so that the closing quote stays a quote.
            if (!append_units(builder, u'\\', 2 * backslashes)) return false;
            break;
        }
        if (*at == u'"') {
            // Each backslash escaped, then one more to escape the quote.
            if (!append_units(builder, u'\\', 2 * backslashes + 1)) return false;
        } else if (backslashes > 0) {
            // Backslashes not before a quote are taken literally.
            if (!append_units(builder, u'\\', backslashes)) return false;
        }
        if (!append_units(builder, *at, 1)) return false;
        ++at;
    }
    return append_units(builder, u'"', 1);
}
