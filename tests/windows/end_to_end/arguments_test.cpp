// Arguments reach the application exactly: the quoting checked against the
// platform's own splitting, then whole launches with hand-written command
// lines, random ones and wildcards.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "end_to_end/launch_harness.h"
#include "launch/argument_quoting.h"

namespace {

// Characters that the splitting treats specially, and some it must leave
// alone: non-ASCII, a surrogate pair, wildcards.
const std::vector<std::wstring> kArgumentPieces = {
    L"a", L"Z", L" ", L"\t", L"\n", L"\v", L"\"", L"\\", L"\\\\", L"*", L"?",
    L"\u00e9", L"\u4e2d", L"\U0001F600", L"=", L"^", L"%",
};

// Builds 0 to 8 pieces, not units: pieces such as L"\\\\" or the surrogate pair add two units, and
// length 0 gives an empty argument.
std::wstring random_argument(std::mt19937& random, bool with_wildcards) {
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<size_t> piece(0, kArgumentPieces.size() - 1);
    std::wstring argument;
    for (int i = length(random); i > 0;) {
        const std::wstring& chosen = kArgumentPieces[piece(random)];
        // A skipped wildcard does not count toward the length, so another piece is drawn in its
        // place.
        if (!with_wildcards && (chosen == L"*" || chosen == L"?")) continue;
        argument += chosen;
        --i;
    }
    return argument;
}

// Between 1 and 5 arguments per trial, so every command line has something after the first
// argument.
std::vector<std::wstring> random_arguments(std::mt19937& random, bool with_wildcards) {
    std::uniform_int_distribution<int> count(1, 5);
    std::vector<std::wstring> arguments;
    for (int i = count(random); i > 0; --i) arguments.push_back(random_argument(random, with_wildcards));
    return arguments;
}

// The command line the launcher would build: every argument quoted by the
// launcher's own code, separated by single spaces.
std::wstring quoted_command_line(const std::wstring& first,
                                 const std::vector<std::wstring>& arguments) {
    // 32768 wide units of room, with the builder starting at length 0. buffer[0] is zeroed so the
    // buffer holds an empty string before anything is appended.
    std::vector<wchar_t> buffer(32768);
    wide_text_builder builder = {buffer.data(), buffer.size(), 0};
    buffer[0] = 0;
    // EXPECT_TRUE records an append that reports failure; the function still returns whatever was
    // built.
    EXPECT_TRUE(append_quoted_argument_to(&builder, first.c_str()));
    for (const std::wstring& argument : arguments) {
        EXPECT_TRUE(append_units(&builder, L' ', 1));
        EXPECT_TRUE(append_quoted_argument_to(&builder, argument.c_str()));
    }
    // The result is cut at builder.length, not at a terminator in the buffer.
    return std::wstring(buffer.data(), builder.length);
}

std::vector<std::wstring> platform_split(const std::wstring& command_line) {
    int count = 0;
    // CommandLineToArgvW applies the platform's own rules, so this is the reference the quoting is
    // measured against.
    wchar_t** split = CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> result;
    // On failure the result is empty, which never equals an expected list that always holds the
    // first argument.
    if (split == nullptr) return result;
    for (int i = 0; i < count; ++i) result.push_back(split[i]);
    // The array comes from one LocalAlloc block and is freed after its strings are copied out.
    LocalFree(split);
    return result;
}

// Converts with `narrow` so wide expectations compare with the narrow strings the probe reports.
std::vector<std::string> utf8_all(const std::vector<std::wstring>& texts) {
    std::vector<std::string> result;
    for (const std::wstring& text : texts) result.push_back(narrow(text));
    return result;
}

TEST(ArgumentQuoting, RandomArgumentsSplitBackByThePlatform) {
    // A fixed seed makes every trial, and any failing command line, reproducible.
    std::mt19937 random(20240611);
    // The first argument contains spaces, so the program-name rule is exercised through the
    // launcher's quoting.
    const std::wstring first = L"C:\\dir with space\\app.exe";
    for (int trial = 0; trial < 5000; ++trial) {
        std::vector<std::wstring> arguments = random_arguments(random, /*with_wildcards=*/true);
        std::wstring command_line = quoted_command_line(first, arguments);
        std::vector<std::wstring> expected = {first};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        // ASSERT stops at the first mismatch and prints the command line that produced it.
        ASSERT_EQ(platform_split(command_line), expected) << narrow(command_line);
    }
}

// A launcher around the probe, in a folder whose name needs quoting.
class LaunchedArguments : public ::testing::Test {
protected:
    // One launcher is built for the whole suite, in a folder whose name needs quoting, and removed
    // in TearDownTestSuite.
    static void SetUpTestSuite() {
        launcher_ = std::make_unique<suite_launcher>(
            attached_data_bytes({{L"app.dll", probe_dll_bytes()}}), L"dir with space");
    }
    static void TearDownTestSuite() { launcher_.reset(); }

    // Runs the launcher and gives the application's arguments after its first.
    static std::vector<std::string> launched_arguments(const std::wstring& command_line,
                                                       probe_report* report_out = nullptr,
                                                       const std::wstring& working_directory = {}) {
        process_options options;
        options.working_directory = working_directory;
        // Any launcher failure shows as a non-zero exit code, with its standard error printed.
        process_result result = run_process(launcher_->path, command_line, options);
        EXPECT_EQ(result.exit_code, 0UL) << result.standard_error;
        probe_report report = parse_probe_report(result.standard_output);
        EXPECT_TRUE(report.well_formed) << result.standard_output;
        std::vector<std::string> argv = report.all("argv");
        // The reported argc must match the number of argv lines, and the list must end with a null
        // entry, checked by the probe itself.
        EXPECT_EQ(report.value("argc"), std::to_string(argv.size()));
        EXPECT_EQ(report.value("argv_terminated"), "yes");
        if (report_out != nullptr) *report_out = report;
        // An empty argv is returned as is, so argv.begin() + 1 is never taken past the end.
        if (argv.empty()) return argv;
        return std::vector<std::string>(argv.begin() + 1, argv.end());
    }

    static inline std::unique_ptr<suite_launcher> launcher_;
};

struct command_line_case {
    const char* name;
    std::wstring command_line;
    std::vector<std::wstring> expected_arguments;  // after the first
    std::wstring expected_original_argv0;
};

TEST_F(LaunchedArguments, HandWrittenCommandLinesRoundTrip) {
    const command_line_case cases[] = {
        {"NoArguments", L"app.exe", {}, L"app.exe"},
        {"EmptyArguments", L"app.exe \"\" a \"\"", {L"", L"a", L""}, L"app.exe"},
        {"SpacesAndTabs", L"app.exe \"a b\" \"c\td\" \" lead\" \"trail \"",
         {L"a b", L"c\td", L" lead", L"trail "}, L"app.exe"},
        {"Quotes", LR"(app.exe "say \"hi\"" \"bare \")", {LR"(say "hi")", L"\"bare", L"\""},
         L"app.exe"},
        {"TrailingBackslashes", LR"(app.exe "dir with space\\" plain\ two\\ "\\")",
         {LR"(dir with space\)", LR"(plain\)", LR"(two\\)", LR"(\)"}, L"app.exe"},
        {"BackslashQuote", LR"(app.exe a\\\"b "c \\\" d" \\\\\")",
         {LR"(a\"b)", LR"(c \" d)", LR"(\\")"}, L"app.exe"},
        {"InnerBackslashesStay", LR"(app.exe \\server\share "C:\a b\c")",
         {LR"(\\server\share)", LR"(C:\a b\c)"}, L"app.exe"},
        {"LineFeedAndVerticalTab", L"app.exe \"one\ntwo\" \"v\vt\"", {L"one\ntwo", L"v\vt"},
         L"app.exe"},
        {"NonAscii", L"app.exe \"h\u00e9llo w\u00f6rld\" \u4e2d\u6587 \U0001F600",
         {L"h\u00e9llo w\u00f6rld", L"\u4e2d\u6587", L"\U0001F600"}, L"app.exe"},
        {"QuotedFirstArgument", L"\"C:\\some where\\app.exe\" x", {L"x"},
         L"C:\\some where\\app.exe"},
    };
    for (const command_line_case& row : cases) {
        SCOPED_TRACE(row.name);
        probe_report report;
        // Only the arguments after the first are compared; the first is checked separately below.
        EXPECT_EQ(launched_arguments(row.command_line, &report), utf8_all(row.expected_arguments));
        // The child's first argument is the module path; the parent's own
        // first argument reaches the application only through the variable.
        EXPECT_EQ(report.all("argv").at(0), narrow(launcher_->path));
        EXPECT_EQ(report.value("env.VARDEL_ORIGINAL_ARGV0"), narrow(row.expected_original_argv0));
        EXPECT_EQ(report.value("env.VARDEL_ONEFILE_DIRECTORY"), narrow(launcher_->directory));
    }
}

TEST_F(LaunchedArguments, RandomArgumentsRoundTrip) {
    // Only 4 trials, with wildcards left out, since each trial starts a whole launch.
    std::mt19937 random(7);
    for (int trial = 0; trial < 4; ++trial) {
        // Wildcards left out: the child's runtime would expand them.
        std::vector<std::wstring> arguments = random_arguments(random, /*with_wildcards=*/false);
        std::wstring command_line = quoted_command_line(L"app.exe", arguments);
        SCOPED_TRACE(narrow(command_line));
        EXPECT_EQ(launched_arguments(command_line), utf8_all(arguments));
    }
}

// Wildcards are expanded once, by the child's runtime, against the current
// folder: unquoted ones, and quoted ones that need no quotes once re-quoted.
TEST_F(LaunchedArguments, WildcardsExpandedByTheChild) {
    // A fresh working directory with three known files makes the wildcard matches predictable: two
    // .txt files and one .dat file.
    temporary_directory current;
    for (const wchar_t* name : {L"alpha.txt", L"beta.txt", L"gamma.dat"}) {
        write_whole_file(current.path() + L"\\" + name, "x");
    }
    const struct {
        const char* name;
        std::wstring command_line;
        std::vector<std::wstring> expected_sorted;
    } cases[] = {
        {"Unquoted", L"app.exe *.txt", {L"alpha.txt", L"beta.txt"}},
        {"QuotedWithoutSpace", L"app.exe \"*.txt\"", {L"alpha.txt", L"beta.txt"}},
        {"QuestionMark", L"app.exe \"?eta.txt\"", {L"beta.txt"}},
        {"QuotedWithSpace", L"app.exe \"* .txt\"", {L"* .txt"}},
        {"NoMatch", L"app.exe *.none", {L"*.none"}},
        {"BesideOthers", L"app.exe \"a b\" *.dat", {L"a b", L"gamma.dat"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments =
            launched_arguments(row.command_line, nullptr, current.path());
        // Sorted so the check does not depend on the order in which matches are listed.
        std::sort(arguments.begin(), arguments.end());
        EXPECT_EQ(arguments, utf8_all(row.expected_sorted));
    }
}

}  // namespace
