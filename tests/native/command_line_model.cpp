/*
 * Splits a UTF-16 command line into arguments in one pass with a single cursor. The program name
 * is read first under its own rule, where backslashes mean nothing. Each later argument is then
 * read under the backslash-and-quote rule until the line runs out.
 */
#include "command_line_model.h"

namespace {

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

}  // namespace

std::vector<std::u16string> split_command_line(const std::u16string& line) {
    std::vector<std::u16string> arguments;
    size_t at = 0;

    std::u16string program;
    // A quoted program name runs to the next quote with no escaping; when no closing quote
    // follows, it takes the rest of the line.
    if (at < line.size() && line[at] == u'"') {
        ++at;
        while (at < line.size() && line[at] != u'"') program += line[at++];
        if (at < line.size()) ++at;  // the closing quote
    } else {
        while (at < line.size() && !is_blank(line[at])) program += line[at++];
    }
    // The program name is pushed even when empty, so an empty line still yields one element.
    arguments.push_back(program);

    for (;;) {
        while (at < line.size() && is_blank(line[at])) ++at;
        // Blanks at the end of the line are skipped here and never produce an empty argument.
        if (at >= line.size()) break;

        std::u16string argument;
        bool quoted = false;
        // Inside quotes, blanks belong to the argument, so only an unquoted blank or the line's
        // end closes it.
        while (at < line.size() && (quoted || !is_blank(line[at]))) {
            size_t backslashes = 0;
            while (at < line.size() && line[at] == u'\\') {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == u'"') {
                // Example: a\\\"b has three backslashes before the quote, giving 3/2 = 1
                // backslash, and the odd count makes the quote literal, so the result is a\"b.
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                    ++at;
                } else if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
                    argument += u'"';
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                // Backslashes not followed by a quote are kept as they are, and a following
                // unquoted blank ends the argument on the next loop test.
                argument.append(backslashes, u'\\');
                if (at < line.size() && (quoted || !is_blank(line[at]))) argument += line[at++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}
