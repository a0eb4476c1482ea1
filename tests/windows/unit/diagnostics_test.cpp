/*
 * Runs diagnostics_helper.exe from the build folder once per case through run_process. It compares
 * the exit status and each stream, after lines() turns every CRLF into LF. Table-driven tests
 * check which stream each reporting operation writes to and with which status. They also check how
 * a system error code prints as a signed number, with or without the system's text, and how wide
 * text is narrowed.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/process_runner.h"
#include "support/test_files.h"

namespace {

process_result run_helper(const std::wstring& arguments) {
    // The command line repeats the program name as its first argument, so the helper finds the
    // operation in argv[1].
    return run_process(built_programs_directory() + L"\\diagnostics_helper.exe",
                       L"diagnostics_helper.exe " + arguments);
}

// The runtime writes its streams in text mode, where a line feed goes out as
// a carriage return and a line feed; the tests compare lines, not that.
std::string lines(std::string text) {
    // Each erase removes only the '\r'. Searching again from the same index finds the next pair,
    // so "a\r\nb\r\n" becomes "a\nb\n".
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

struct stream_case {
    const char* what;
    std::wstring arguments;
    unsigned long exit_code;
    std::string standard_output;
    std::string standard_error;
};

TEST(Diagnostics, EachMessageGoesToItsStreamWithItsStatus) {
    // In the check_header case, the helper image carries no attached data block, so the header
    // check reports the missing header on standard output with status 2.
    const stream_case cases[] = {
        {"fail_startup writes to standard output and exits with 2",
         L"fail_startup \"Error, couldn't find attached data header.\"", 2,
         "Error, couldn't find attached data header.\n", ""},
        {"report_error writes to standard error and returns",
         L"report_error_path C:\\dir\\file.dll", 0, "",
         "Error, failed to open 'C:\\dir\\file.dll' for writing.\n"},
        {"report_system_error writes to standard error and returns",
         L"report_system_error \"Error, couldn't launch child\" 0xFFFFFFFF", 0, "",
         "Error, couldn't launch child ([Error -1] (null))\n"},
        {"fail_spec_expansion writes the spec itself and aborts",
         L"fail_spec_expansion {TEMP}\\onefile_{PID}_{TIME}", kAbortExitStatus, "",
         "Error, couldn't runtime expand spec '{TEMP}\\onefile_{PID}_{TIME}'.\n"},
        {"a missing attached data block is never read",
         L"check_header", 2, "Error, couldn't find attached data header.\n", ""},
    };
    for (const stream_case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each case runs in a new helper process, so a case that ends the process cannot affect
        // the next one.
        process_result result = run_helper(row.arguments);
        EXPECT_EQ(result.exit_code, row.exit_code);
        EXPECT_EQ(lines(result.standard_output), row.standard_output);
        EXPECT_EQ(lines(result.standard_error), row.standard_error);
    }
}

TEST(Diagnostics, SystemErrorLineShowsTheSignedCodeAndTheSystemText) {
    struct code_case {
        const wchar_t* code;
        std::string prefix;
        bool has_text;
    };
    // The helper reads the code with base 0, so hex works. 0xFFFFFFFF prints as -1 and 0x80000000
    // as -2147483648, as a signed 32-bit value. These high codes get "(null)" as their text, while
    // 2 and 5 get the system's text.
    const code_case cases[] = {
        {L"0xFFFFFFFF", "Error, load DLL. ([Error -1] ", false},
        {L"0x80000000", "Error, load DLL. ([Error -2147483648] ", false},
        {L"0x2000FFFF", "Error, load DLL. ([Error 536936447] ", false},
        {L"2", "Error, load DLL. ([Error 2] ", true},
        {L"5", "Error, load DLL. ([Error 5] ", true},
    };
    for (const code_case& row : cases) {
        SCOPED_TRACE(narrow(row.code));
        process_result result =
            run_helper(std::wstring(L"report_system_error \"Error, load DLL.\" ") + row.code);
        std::string line = lines(result.standard_error);
        // rfind(prefix, 0) returning 0 means the line starts with the prefix.
        EXPECT_EQ(line.rfind(row.prefix, 0), 0u) << line;
        ASSERT_GE(line.size(), row.prefix.size() + 2);
        EXPECT_EQ(line.substr(line.size() - 2), ")\n") << line;
        // This is the part between the prefix and the final ")\n". With "(null)", for example, the
        // line ends in "(null))\n".
        std::string text = line.substr(row.prefix.size(), line.size() - row.prefix.size() - 2);
        if (row.has_text) {
            EXPECT_NE(text, "(null)");
            EXPECT_FALSE(text.empty());
        } else {
            EXPECT_EQ(text, "(null)");
        }
        EXPECT_EQ(result.standard_output, "");
    }
}

TEST(Diagnostics, WideTextIsNarrowedUpToTheFirstCharacterAboveFF) {
    struct narrowing_case {
        std::wstring spec;
        std::string written;
    };
    // Characters up to 0xFF are written as one byte of the same value. The first character above
    // 0xFF ends the output, so a leading one leaves nothing.
    const narrowing_case cases[] = {
        {L"caf\x00e9", "caf\xe9"},       // one byte of the same value
        {L"ab\x0416" L"cd\x00e9", "ab"}, // the rest of the argument is dropped
        {L"\x4e2d", ""},
    };
    for (const narrowing_case& row : cases) {
        SCOPED_TRACE(narrow(row.spec));
        process_result result = run_helper(L"fail_spec_expansion " + row.spec);
        EXPECT_EQ(result.exit_code, kAbortExitStatus);
        EXPECT_EQ(lines(result.standard_error),
                  "Error, couldn't runtime expand spec '" + row.written + "'.\n");
    }
}

}  // namespace
