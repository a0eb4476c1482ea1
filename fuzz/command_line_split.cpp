#include "command_line_split.h"

namespace {

// Only space and tab end an argument; line feed and vertical tab are ordinary
// characters to every splitter (the quoting quotes them anyway).
bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

}  // namespace

split_result split_command_line(const std::u16string& line,
                                std::vector<std::u16string>* arguments) {
    arguments->clear();
    const size_t end = line.size();
    size_t at = 0;

    // An empty line makes CommandLineToArgvW return the executable's path, and
    // leading blanks give it an empty argument 0; the runtime differs on both.
    if (end == 0 || is_blank(line[0])) return split_undecided;

    // Argument 0 is a path: backslashes are literal and a quote only protects
    // blanks. CommandLineToArgvW honours a quote only as the first character
    // and then reads to the next quote; the runtime toggles at every quote. The
    // two agree when a quote stands only first and right before the blank or
    // the end that closes the argument.
    std::u16string program;
    if (line[0] == u'"') {
        ++at;
        while (at < end && line[at] != u'"') program.push_back(line[at++]);
        if (at < end) {
            ++at;  // the closing quote
            if (at < end && !is_blank(line[at])) return split_undecided;
        }
    } else {
        while (at < end && !is_blank(line[at])) {
            if (line[at] == u'"') return split_undecided;
            program.push_back(line[at++]);
        }
    }
    arguments->push_back(program);

    // The other arguments, separated by runs of blanks; blanks at the end of
    // the line make no empty argument.
    for (;;) {
        while (at < end && is_blank(line[at])) ++at;
        if (at == end) return split_ok;

        std::u16string argument;
        bool in_quotes = false;
        while (at < end) {
            // Backslashes count only right before a quote.
            size_t backslashes = 0;
            while (at < end && line[at] == u'\\') {
                ++backslashes;
                ++at;
            }
            if (at < end && line[at] == u'"') {
                // 2n backslashes and a quote: n backslashes, and the quote
                // opens or closes a quoted part. 2n + 1: n backslashes and a
                // literal quote.
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument.push_back(u'"');
                    ++at;
                    continue;
                }
                // A second quote right after a closing one is read as a
                // literal quote, but whether the quoted part goes on after it
                // depends on the splitter and its version.
                if (in_quotes && at + 1 < end && line[at + 1] == u'"') return split_undecided;
                in_quotes = !in_quotes;
                ++at;
                continue;
            }
            argument.append(backslashes, u'\\');
            if (at == end) break;
            if (!in_quotes && is_blank(line[at])) break;
            argument.push_back(line[at++]);
        }
        // A line that ends inside a quoted part ends the argument there.
        arguments->push_back(argument);
    }
}
