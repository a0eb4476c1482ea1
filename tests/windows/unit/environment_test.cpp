#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "paths/paths.h"
#include "support/process_runner.h"
#include "unit_test_support.h"

namespace {

// The value read_env gives, or nullopt for none; the copy is released.
std::optional<std::wstring> read(const wchar_t* name) {
    wchar_t* value = read_env(name);
    if (value == nullptr) return std::nullopt;
    std::wstring text = value;
    free(value);
    return text;
}

TEST(ReadEnv, GivesNoneForAbsentAndEmptyValues) {
    const wchar_t* name = L"ONEFILE_TEST_VARIABLE";
    {
        scoped_variable absent(name, std::nullopt);
        EXPECT_EQ(read(name), std::nullopt);
    }
    {
        scoped_variable empty(name, L"");
        ASSERT_EQ(environment_value(name), std::wstring());  // set, but empty
        EXPECT_EQ(read(name), std::nullopt);
    }
    {
        scoped_variable set(name, L"value \x00e9\x4e2d");
        EXPECT_EQ(read(name), std::wstring(L"value \x00e9\x4e2d"));
    }
}

TEST(ReadEnv, GivesLongValuesWhole) {
    const wchar_t* name = L"ONEFILE_TEST_VARIABLE";
    for (size_t length : {32766, 32767}) {
        SCOPED_TRACE(length);
        std::wstring value(length, L'v');
        value.back() = L'e';  // a cut value would lose this
        scoped_variable set(name, value);
        std::optional<std::wstring> stored = environment_value(name);
        ASSERT_TRUE(stored.has_value());
        if (stored->size() != length) {
            // Wine 8.0 reads at most 32,766 characters back (its buffer size
            // is kept in 16 bits of bytes) and cuts longer values without an
            // error; the launcher cannot do better than the system here.
            GTEST_SKIP() << "the system itself gives back " << stored->size()
                         << " of " << length << " characters";
        }
        std::optional<std::wstring> read_value = read(name);
        ASSERT_TRUE(read_value.has_value());
        EXPECT_EQ(read_value->size(), length);
        EXPECT_TRUE(*read_value == value);
    }
}

TEST(ReadEnv, EachCallGivesItsOwnCopy) {
    const wchar_t* name = L"ONEFILE_TEST_VARIABLE";
    scoped_variable set(name, L"abc");
    wchar_t* first = read_env(name);
    wchar_t* second = read_env(name);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first[0] = L'x';
    EXPECT_STREQ(second, L"abc");
    free(first);
    free(second);
}

TEST(ReadEnvNarrow, ReadsTheWidenedName) {
    scoped_variable set(L"ONEFILE_TEST_VARIABLE", L"narrow");
    wchar_t* value = read_env_narrow("ONEFILE_TEST_VARIABLE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, L"narrow");
    free(value);
}

TEST(ReadEnvNarrow, AcceptsNamesOf39Characters) {
    std::string name(39, 'N');
    scoped_variable set(std::wstring(name.begin(), name.end()).c_str(), L"fits");
    wchar_t* value = read_env_narrow(name.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, L"fits");
    free(value);
}

TEST(ReadEnvNarrowDeathTest, AbortsOnNamesOf40Characters) {
    std::string name(40, 'N');
    EXPECT_EXIT(read_env_narrow(name.c_str()), testing::ExitedWithCode(kAbortExitStatus), "");
}

// append_widened_text at the edges of its capacity.
struct widening_case {
    const wchar_t* initial;
    size_t capacity;
    const char* text;
    const wchar_t* expected;  // null: the process ends abnormally
};

class AppendWidenedText : public testing::TestWithParam<widening_case> {};

TEST_P(AppendWidenedText, FitsOrAborts) {
    const widening_case& row = GetParam();
    // The buffer is larger than the capacity given: nothing may land beyond
    // the capacity even where there is room.
    wchar_t buffer[16];
    for (wchar_t& unit : buffer) unit = L'#';
    wcscpy(buffer, row.initial);
    if (row.expected == nullptr) {
        EXPECT_EXIT(append_widened_text(buffer, row.capacity, row.text),
                    testing::ExitedWithCode(kAbortExitStatus), "");
        return;
    }
    append_widened_text(buffer, row.capacity, row.text);
    EXPECT_STREQ(buffer, row.expected);
    for (size_t i = row.capacity; i < 16; ++i) EXPECT_EQ(buffer[i], L'#') << "unit " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Capacity, AppendWidenedText,
    testing::Values(widening_case{L"", 5, "abcd", L"abcd"},      // exactly the capacity
                    widening_case{L"", 6, "abcd", L"abcd"},      // one more
                    widening_case{L"", 4, "abcd", nullptr},      // one less
                    widening_case{L"ab", 5, "cd", L"abcd"},      // behind existing text
                    widening_case{L"ab", 4, "cd", nullptr},      // no room for the terminator
                    widening_case{L"ab", 3, "", L"ab"},          // nothing to add
                    widening_case{L"", 1, "", L""},
                    widening_case{L"", 1, "x", nullptr},
                    widening_case{L"", 12, "0123456789", L"0123456789"}));

}  // namespace
