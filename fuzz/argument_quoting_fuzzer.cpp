// Round trip of fuzzed argument vectors through the launcher's quoting and a
// model of the platform's command-line splitting. The child's command line is
// built as the launcher builds it (the module path as argument 0, then every
// argument quoted, one space between), and checked that:
//   - the split gives back the module path and every argument exactly;
//   - every quoted line avoids the constructs on which the platform's
//     splitters disagree;
//   - a buffer too small for the line is reported full, never overrun
//     (AddressSanitizer sees each buffer at its exact capacity), and holds a
//     terminated prefix of the line.
//
// Input: byte 0 picks the capacity of the too-small buffer (see below). The rest is the
// argument vector: byte 0x00 ends an argument, byte 0x01 followed by two bytes
// is one UTF-16 code unit (little-endian; zero is dropped), any other byte is
// the code unit of the same value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_line_split.h"
#include "fuzz_check.h"
#include "launch/argument_quoting.h"

namespace {

std::vector<std::u16string> decode_arguments(const uint8_t* data, size_t size) {
    std::vector<std::u16string> arguments;
    if (size == 0) return arguments;
    arguments.emplace_back();
    for (size_t at = 0; at < size; ++at) {
        if (data[at] == 0x00) {
            arguments.emplace_back();
        } else if (data[at] == 0x01 && size - at > 2) {
            char16_t unit = static_cast<char16_t>(data[at + 1] | (data[at + 2] << 8));
            if (unit != 0) arguments.back().push_back(unit);
            at += 2;
        } else {
            arguments.back().push_back(data[at]);
        }
    }
    return arguments;
}

// A module path comes from the file system: it holds no quote and ends in a
// file name, never in a backslash. Argument 0 is made to fit.
std::u16string module_path_from(const std::u16string& text) {
    std::u16string path;
    for (char16_t unit : text) {
        if (unit != u'"') path.push_back(unit);
    }
    if (!path.empty() && path.back() == u'\\') path.push_back(u'x');
    return path;
}

bool needs_quotes(const std::u16string& argument) {
    return argument.empty() ||
           argument.find_first_of(u" \t\n\v\"") != std::u16string::npos;
}

struct built_line {
    bool fits;
    std::u16string text;
};

// Builds the child's command line into a buffer of exactly `capacity` units,
// the way the launcher does, and checks the buffer's invariants on the way.
built_line build_command_line(const std::u16string& module_path,
                              const std::vector<std::u16string>& arguments, size_t capacity) {
    std::unique_ptr<wide_char[]> storage(new wide_char[capacity]);
    wide_text_builder builder = {storage.get(), capacity, 0};
    if (capacity > 0) storage[0] = 0;

    bool fits = append_quoted_argument_to(&builder, module_path.c_str());
    for (size_t i = 0; fits && i < arguments.size(); ++i) {
        fits = append_units(&builder, u' ', 1) &&
               append_quoted_argument_to(&builder, arguments[i].c_str());
    }

    if (capacity == 0) {
        FUZZ_CHECK(!fits);
        FUZZ_CHECK(builder.length == 0);
        return {false, std::u16string()};
    }
    FUZZ_CHECK(builder.length < capacity);
    FUZZ_CHECK(storage[builder.length] == 0);
    return {fits, std::u16string(storage.get(), builder.length)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t capacity_pick = data[0];
    std::vector<std::u16string> arguments = decode_arguments(data + 1, size - 1);
    // Argument 0 stands for the module path, and also goes on as argument 1.
    const std::u16string module_path =
        module_path_from(arguments.empty() ? std::u16string() : arguments[0]);

    // Each argument on its own: left as it is unless it must be quoted.
    for (const std::u16string& argument : arguments) {
        std::vector<wide_char> storage(2 * argument.size() + 3);
        wide_text_builder builder = {storage.data(), storage.size(), 0};
        storage[0] = 0;
        FUZZ_CHECK(append_quoted_argument_to(&builder, argument.c_str()));
        std::u16string text(storage.data(), builder.length);
        if (!needs_quotes(argument)) {
            FUZZ_CHECK(text == argument);
        } else {
            FUZZ_CHECK(text.size() >= 2 && text.front() == u'"' && text.back() == u'"');
        }
    }

    // Room to spare: every quoted argument takes at most twice its length and
    // two quotes, plus one space before it.
    size_t roomy = 2 * module_path.size() + 3;
    for (const std::u16string& argument : arguments) roomy += 2 * argument.size() + 3;
    built_line full = build_command_line(module_path, arguments, roomy);
    FUZZ_CHECK(full.fits);

    std::vector<std::u16string> split;
    FUZZ_CHECK(split_command_line(full.text, &split) == split_ok);
    FUZZ_CHECK(split.size() == arguments.size() + 1);
    FUZZ_CHECK(split[0] == module_path);
    for (size_t i = 0; i < arguments.size(); ++i) FUZZ_CHECK(split[i + 1] == arguments[i]);

    // Exactly the line and its terminator fit.
    built_line exact = build_command_line(module_path, arguments, full.text.size() + 1);
    FUZZ_CHECK(exact.fits && exact.text == full.text);

    // Any smaller buffer is reported full and holds a prefix of the line. The
    // pick counts from the start of the line, or with its high bit set from
    // the end, where the last argument and its closing quote are cut.
    const size_t length = full.text.size();
    size_t small = (capacity_pick & 0x80) == 0 ? capacity_pick % (length + 1)
                                               : length - (capacity_pick & 0x7F) % (length + 1);
    built_line cut = build_command_line(module_path, arguments, small);
    FUZZ_CHECK(!cut.fits);
    FUZZ_CHECK(full.text.compare(0, cut.text.size(), cut.text) == 0);
    return 0;
}
