/*
 * Tests append_quoted_argument_to, which appends one argument to a wide_text_builder in quoted
 * form, and append_units. Expected texts are checked directly, and round trips are checked through
 * split_command_line, a model of the platform's command-line splitting that is itself tested on
 * lines written by hand. quote runs each append in a buffer with a guard unit behind the capacity,
 * which catches any write past it and checks that the text stays terminated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command_line_model.h"
#include "launch/argument_quoting.h"

namespace {

std::string printable(const std::u16string& text) {
    std::string result;
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            result += static_cast<char>(unit);
        } else {
            result += "\\u" + std::to_string(static_cast<unsigned>(unit));
        }
    }
    return result;
}

// The quoted form of `argument` in a builder of `capacity` units; false when
// it did not fit.
bool quote(const std::u16string& argument, size_t capacity, std::u16string* quoted) {
    // The last unit is the guard and is never part of the capacity.
    std::vector<char16_t> text(capacity + 1, u'#');  // one guard unit behind
    wide_text_builder builder = {text.data(), capacity, 0};
    // With capacity 0 the first unit is the guard itself, so it is left as '#'.
    if (capacity > 0) text[0] = 0;
    bool fitted = append_quoted_argument_to(&builder, argument.c_str());
    EXPECT_EQ(text[capacity], u'#') << "written beyond the capacity";
    // What was written is kept even when the append failed, so the capacity test can check it is a
    // prefix.
    quoted->assign(text.data(), builder.length);
    if (capacity > 0) {
        EXPECT_EQ(text[builder.length], 0) << "not terminated";
    }
    return fitted;
}

std::u16string quoted_form(const std::u16string& argument) {
    std::u16string quoted;
    // 4096 units is enough for every argument these tests quote.
    EXPECT_TRUE(quote(argument, 4096, &quoted));
    return quoted;
}

struct quoting_case {
    std::u16string argument;
    std::u16string quoted;
};

TEST(ArgumentQuoting, GivesTheExpectedText) {
    // Quoting is needed only for empty arguments and those with blanks or quotes; inside quotes,
    // backslashes are doubled only before a quote, and each quote is escaped with one more
    // backslash.
    const quoting_case cases[] = {
        {u"plain", u"plain"},
        {u"", u"\"\""},
        {u"two words", u"\"two words\""},
        {u"tab\there", u"\"tab\there\""},
        {u"line\nfeed", u"\"line\nfeed\""},
        {u"vertical\vtab", u"\"vertical\vtab\""},
        {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
        {u"a\"b", u"\"a\\\"b\""},
        {u"C:\\dir\\file", u"C:\\dir\\file"},             // no blanks: untouched
        {u"C:\\dir\\", u"C:\\dir\\"},                     // no blanks: untouched
        {u"C:\\a dir\\", u"\"C:\\a dir\\\\\""},           // doubled before the closing quote
        {u"x\\\\\"y", u"\"x\\\\\\\\\\\"y\""},             // 2 backslashes + quote -> 5 + quote
        {u"a\\b c", u"\"a\\b c\""},                       // lone backslash stays single
        {u"*.txt", u"*.txt"},
        {u"\x00e9t\x00e9 \x4e2d", u"\"\x00e9t\x00e9 \x4e2d\""},
    };
    for (const quoting_case& row : cases) {
        SCOPED_TRACE(printable(row.argument));
        EXPECT_EQ(quoted_form(row.argument), row.quoted);
    }
}

// The platform must give back every argument exactly, whatever it holds.
void expect_round_trip(const std::vector<std::u16string>& arguments) {
    // The program path is quoted because of its space, and the splitter must strip the quotes from
    // it.
    std::u16string line = u"\"C:\\Program Files\\app.exe\"";
    for (const std::u16string& argument : arguments) line += u" " + quoted_form(argument);
    std::vector<std::u16string> split = split_command_line(line);
    ASSERT_EQ(split.size(), arguments.size() + 1) << printable(line);
    EXPECT_EQ(split[0], u"C:\\Program Files\\app.exe");
    for (size_t i = 0; i < arguments.size(); ++i) {
        EXPECT_EQ(split[i + 1], arguments[i]) << printable(line);
    }
}

TEST(ArgumentQuoting, EveryShortArgumentSurvivesSplitting) {
    // Every text of up to five units over the characters that matter.
    const std::u16string alphabet = u"a \"\\\t";
    // Lengths 0 to 5 over 5 units give 1 + 5 + 25 + 125 + 625 + 3125 = 3906 texts, each tried
    // alone and twice in a row.
    std::vector<std::u16string> level = {u""};
    for (int length = 0; length <= 5; ++length) {
        std::vector<std::u16string> next;
        for (const std::u16string& text : level) {
            expect_round_trip({text});
            expect_round_trip({text, text});
            for (char16_t unit : alphabet) next.push_back(text + unit);
        }
        level = next;
        // Stops after the first failing level, so one bug does not produce thousands of messages.
        if (HasFailure()) return;
    }
}

TEST(ArgumentQuoting, RandomArgumentVectorsSurviveSplitting) {
    const std::u16string alphabet = u"ab \"\\\t\n\x00e9\x4e2d*";
    std::mt19937 random(20240611);  // fixed: a failure must repeat
    for (int round = 0; round < 3000 && !HasFailure(); ++round) {
        // 0 to 4 arguments of 0 to 11 units each.
        std::vector<std::u16string> arguments(random() % 5);
        for (std::u16string& argument : arguments) {
            size_t length = random() % 12;
            for (size_t i = 0; i < length; ++i) argument += alphabet[random() % alphabet.size()];
        }
        expect_round_trip(arguments);
    }
}

TEST(ArgumentQuoting, ModelFollowsThePlatformRules) {
    // The model itself, on lines written by hand.
    struct split_case {
        std::u16string line;
        std::vector<std::u16string> arguments;
    };
    // 2n backslashes before a quote give n backslashes, and the quote then toggles quoting; 2n+1
    // give n backslashes and a literal quote; a doubled quote inside quotes gives one literal
    // quote; backslashes not before a quote stay as they are.
    const split_case cases[] = {
        {u"app a b", {u"app", u"a", u"b"}},
        {u"\"C:\\a b\\app.exe\" x", {u"C:\\a b\\app.exe", u"x"}},
        {u"C:\\dir\\app.exe\\ x", {u"C:\\dir\\app.exe\\", u"x"}},
        {u"app \"a b\"c", {u"app", u"a bc"}},
        {u"app a\\\\\"b c\"", {u"app", u"a\\b c"}},
        {u"app a\\\\\\\"b", {u"app", u"a\\\"b"}},
        {u"app a\\\\b", {u"app", u"a\\\\b"}},
        {u"app \"\"", {u"app", u""}},
        {u"app \"a\"\"b\"", {u"app", u"a\"b"}},
        {u"app  \t a\t", {u"app", u"a"}},
    };
    for (const split_case& row : cases) {
        SCOPED_TRACE(printable(row.line));
        EXPECT_EQ(split_command_line(row.line), row.arguments);
    }
}

TEST(ArgumentQuoting, CapacityIsNeverExceeded) {
    struct capacity_case {
        std::u16string argument;
        std::u16string quoted;
    };
    const capacity_case cases[] = {
        {u"plain", u"plain"},
        {u"a b", u"\"a b\""},
        {u"a \\\"", u"\"a \\\\\\\"\""},
        {u"a b\\", u"\"a b\\\\\""},
    };
    for (const capacity_case& row : cases) {
        SCOPED_TRACE(printable(row.argument));
        std::u16string quoted;
        // The exact capacity must hold every quoted unit plus the terminator.
        size_t exact = row.quoted.size() + 1;  // with the terminator
        EXPECT_TRUE(quote(row.argument, exact, &quoted));
        EXPECT_EQ(quoted, row.quoted);
        EXPECT_TRUE(quote(row.argument, exact + 1, &quoted));
        EXPECT_EQ(quoted, row.quoted);
        // Every smaller capacity must fail and leave a terminated prefix of the full quoted form.
        for (size_t capacity = 1; capacity < exact; ++capacity) {
            SCOPED_TRACE(capacity);
            EXPECT_FALSE(quote(row.argument, capacity, &quoted));
            EXPECT_LT(quoted.size(), capacity);
            EXPECT_EQ(row.quoted.compare(0, quoted.size(), quoted), 0) << "not a prefix";
        }
    }
}

TEST(ArgumentQuoting, AppendsBehindExistingText) {
    char16_t text[16] = u"ab";
    // Length 2 makes the builder start after the existing "ab".
    wide_text_builder builder = {text, 16, 2};
    ASSERT_TRUE(append_quoted_argument_to(&builder, u"c d"));
    EXPECT_EQ(std::u16string(text), u"ab\"c d\"");
    // 2 existing units plus 5 for "c d" in quotes.
    EXPECT_EQ(builder.length, 7u);
}

TEST(ArgumentQuoting, AppendUnitsChecksRoomForTheTerminator) {
    char16_t text[4] = u"";
    wide_text_builder builder = {text, 4, 0};
    // Capacity 4 holds 3 units plus the terminator, so the next unit has no room and leaves the
    // text unchanged.
    EXPECT_TRUE(append_units(&builder, u'x', 3));
    EXPECT_EQ(std::u16string(text), u"xxx");
    EXPECT_FALSE(append_units(&builder, u'y', 1));
    EXPECT_EQ(std::u16string(text), u"xxx");
    // A zero count succeeds even in a full builder.
    EXPECT_TRUE(append_units(&builder, u'y', 0));

    wide_text_builder empty = {text, 0, 0};
    EXPECT_FALSE(append_units(&empty, u'x', 1));
    // A count so large that a naive sum would wrap around.
    wide_text_builder wrapping = {text, 4, 1};
    // 1 + SIZE_MAX wraps to 0, which would seem to fit if the sum were checked directly.
    EXPECT_FALSE(append_units(&wrapping, u'x', SIZE_MAX));
}

}  // namespace
