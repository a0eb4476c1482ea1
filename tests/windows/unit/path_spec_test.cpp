/*
 * Tests resolve_path_spec, which expands a spec of literal text and {NAME} placeholders into a
 * buffer of given capacity and returns whether the expansion completed. expand wraps every call in
 * a guard-padded buffer and checks termination and bounds. The PathSpec fixture clears
 * VARDEL_ONEFILE_PARENT and VARDEL_ONEFILE_START so {PID} and {TIME} start from this process's own
 * values. Table tests cover scanning, overlong names, backslash removal, the argv[0] names and the
 * pinned time, and parameterized death tests cover values that do not fit or are malformed.
 */
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paths/paths.h"
#include "resources/build_constants.h"
#include "support/process_runner.h"
#include "support/test_files.h"
#include "unit_test_support.h"

namespace {

// No spec in these tests contains this unit, so a changed guard means an overrun.
constexpr wchar_t kGuard = L'#';

struct expansion {
    bool expanded;
    std::wstring output;
};

// Expands into a buffer of exactly `capacity` units followed by guard units,
// and checks that the output stays terminated and inside its capacity.
expansion expand(const std::wstring& spec, size_t capacity = 4096) {
    // Eight guard units beyond the capacity catch writes past the end.
    std::vector<wchar_t> buffer(capacity + 8, kGuard);
    bool expanded = resolve_path_spec(buffer.data(), spec.c_str(), capacity);
    for (size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kGuard) << "written beyond the capacity at " << i;
    }
    // Bounded by the capacity, wcsnlen never reads into the guards; a length equal to the capacity
    // means no terminator inside it.
    size_t length = wcsnlen(buffer.data(), capacity);
    EXPECT_LT(length, capacity) << "output not terminated";
    // The output is whatever was left, a partial result on failure included, such as ab for abc in
    // three units.
    return {expanded, std::wstring(buffer.data(), length)};
}

std::wstring folder(int id) {
    wchar_t path[MAX_PATH];
    // Trailing backslashes are stripped here because the expansion is expected to drop them after
    // folder variables.
    EXPECT_EQ(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    std::wstring text = path;
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
}

std::wstring own_process_id() { return std::to_wstring(GetCurrentProcessId()); }

// Every test starts without the handshake variables and leaves the
// environment as it found it.
class PathSpec : public testing::Test {
protected:
    // These members set up before each test body and restore the earlier values after it.
    scoped_variable parent_{L"VARDEL_ONEFILE_PARENT", std::nullopt};
    scoped_variable start_{L"VARDEL_ONEFILE_START", std::nullopt};
};

struct spec_case {
    std::wstring spec;
    size_t capacity;
    bool expanded;
    std::wstring output;
};

TEST_F(PathSpec, ScansLiteralsAndPlaceholders) {
    const std::wstring temp = temp_directory();
    const std::wstring company = kCompanyName;
    // Trace of a{TEMPX}b: a is copied, TEMPX is no known name, so the result is false with a left;
    // in {AB{TEMP} the second { drops AB and TEMP expands.
    const spec_case cases[] = {
        {L"", 4096, true, L""},
        {L"abc", 4, true, L"abc"},
        {L"abc", 3, false, L"ab"},        // a literal that leaves no room for the terminator
        {L"abc", 1, false, L""},
        {L"{temp}", 4096, true, temp},    // names in any case
        {L"{Temp}", 4096, true, temp},
        {L"{TEMP}", 4096, true, temp},
        {L"{company}{Product}{VERSION}", 4096, true,
         company + kProductName + kProductVersion},
        {L"{FOO}", 4096, false, L""},
        {L"{}", 4096, false, L""},
        {L"a{TEMPX}b", 4096, false, L"a"},
        {L"X{TEMP", 4096, true, L"X"},    // an open placeholder at the end leaves no trace
        {L"X{", 4096, true, L"X"},
        {L"{AB{TEMP}", 4096, true, temp}, // a second "{" restarts the name
        {L"{FOO{{COMPANY}.x", 4096, true, company + L".x"},
        {L"{TEMP}\\x", 4096, true, temp + L"\\x"},
        // A "}" outside a placeholder is an ordinary literal.
        {L"a}b", 4096, true, L"a}b"},
        {L"}", 4096, true, L"}"},
        {L"{COMPANY}}", 4096, true, company + L"}"},
        {L"a}b", 3, false, L"a}"},
        // No other character has a meaning of its own.
        {L"%TEMP%\\$x\\\\y", 4096, true, L"%TEMP%\\$x\\\\y"},
    };
    // abc in capacity 3 keeps ab and fails, because the third unit is needed for the terminator.
    for (const spec_case& row : cases) {
        SCOPED_TRACE(narrow(row.spec) + " capacity " + std::to_string(row.capacity));
        expansion result = expand(row.spec, row.capacity);
        EXPECT_EQ(result.expanded, row.expanded);
        EXPECT_EQ(result.output, row.output);
    }
}

TEST_F(PathSpec, OverlongPlaceholderNamesFailWithoutOverrun) {
    const std::wstring company = kCompanyName;
    // Unknown names fail alike at any length and keep earlier literal text; a { after 5000 units
    // still starts a valid COMPANY, and a spec ending inside a name succeeds with the text before
    // it.
    const spec_case cases[] = {
        {L"{" + std::wstring(1023, L'N') + L"}", 4096, false, L""},
        {L"{" + std::wstring(1024, L'N') + L"}", 4096, false, L""},
        {L"x{" + std::wstring(20000, L'N') + L"}y", 4096, false, L"x"},
        // A restart after an overlong name begins a fresh, valid one.
        {L"{" + std::wstring(5000, L'N') + L"{COMPANY}", 4096, true, company},
        {L"a{" + std::wstring(5000, L'N'), 4096, true, L"a"},
    };
    for (const spec_case& row : cases) {
        SCOPED_TRACE(row.spec.size());
        expansion result = expand(row.spec, row.capacity);
        EXPECT_EQ(result.expanded, row.expanded);
        EXPECT_EQ(result.output, row.output);
    }
}

TEST_F(PathSpec, RemovesTrailingBackslashesAfterFolderVariablesOnly) {
    const std::wstring temp = temp_directory();
    const std::wstring home = folder(CSIDL_PROFILE);
    const std::wstring cache = folder(CSIDL_LOCAL_APPDATA);
    const spec_case cases[] = {
        {L"{TEMP}", 4096, true, temp},
        {L"{HOME}", 4096, true, home},
        {L"{CACHE_DIR}", 4096, true, cache},
        {L"{home}\\{cache_dir}", 4096, true, home + L"\\" + cache},
        // Backslashes that stood before the variable go as well.
        {L"a\\\\\\{TEMP}", 4096, true, L"a\\\\\\" + temp},
        // {TEMP} that delivers nothing (no room) still removes them.
        {L"ab\\\\{TEMP}", 6, true, L"ab"},
        {L"\\\\{TEMP}", 4, true, L""},  // never before the start
        // Removal gives the room back: exactly enough for the system's
        // text with its backslash, then a literal in the freed unit.
        {L"{TEMP}x", temp.size() + 2, true, temp + L"x"},
        // Other variables keep what they end with.
        {L"x\\\\{COMPANY}\\", 4096, true, L"x\\\\" + std::wstring(kCompanyName) + L"\\"},
    };
    for (const spec_case& row : cases) {
        SCOPED_TRACE(narrow(row.spec) + " capacity " + std::to_string(row.capacity));
        expansion result = expand(row.spec, row.capacity);
        EXPECT_EQ(result.expanded, row.expanded);
        EXPECT_EQ(result.output, row.output);
    }
}

struct program_case {
    const wchar_t* argument0;
    const wchar_t* program;
    const wchar_t* base;
    const wchar_t* directory;
};

TEST_F(PathSpec, ProgramVariablesComeFromArgv0) {
    // PROGRAM is argv[0] as given; PROGRAM_BASE drops a final .exe in any letter case; PROGRAM_DIR
    // cuts at the last backslash, or keeps the whole text without one. Forward slashes are not
    // separators, and \tool.exe gives an empty directory.
    const program_case cases[] = {
        {L"D:\\Apps\\tool.EXE", L"D:\\Apps\\tool.EXE", L"D:\\Apps\\tool", L"D:\\Apps"},
        {L"D:\\Apps\\tool.exe", L"D:\\Apps\\tool.exe", L"D:\\Apps\\tool", L"D:\\Apps"},
        {L"tool.exe", L"tool.exe", L"tool", L"tool.exe"},
        {L"tool", L"tool", L"tool", L"tool"},
        {L".exe", L".exe", L"", L".exe"},
        {L"xe", L"xe", L"xe", L"xe"},
        {L"a.exe.exe", L"a.exe.exe", L"a.exe", L"a.exe.exe"},
        {L"D:/Apps/tool.exe", L"D:/Apps/tool.exe", L"D:/Apps/tool", L"D:/Apps/tool.exe"},
        {L"\\tool.exe", L"\\tool.exe", L"\\tool", L""},
        {L"..\\a\\b\\", L"..\\a\\b\\", L"..\\a\\b\\", L"..\\a\\b"},
        {L"C:\\x.exe\\y", L"C:\\x.exe\\y", L"C:\\x.exe\\y", L"C:\\x.exe"},
        {L"", L"", L"", L""},
    };
    for (const program_case& row : cases) {
        SCOPED_TRACE(narrow(row.argument0));
        scoped_argv0 argv0(row.argument0);
        EXPECT_EQ(expand(L"{PROGRAM}").output, row.program);
        // The brackets make an empty base or directory visible as [].
        EXPECT_EQ(expand(L"[{PROGRAM_BASE}]").output, L"[" + std::wstring(row.base) + L"]");
        EXPECT_EQ(expand(L"[{program_dir}]").output, L"[" + std::wstring(row.directory) + L"]");
    }
}

TEST_F(PathSpec, PidComesFromTheParentVariable) {
    struct pid_case {
        std::optional<std::wstring> parent;
        std::wstring expected;
    };
    // The parent value is copied as text, so leading zeros and a 20-digit value pass through;
    // absent or empty falls back to this process's id.
    const pid_case cases[] = {
        {std::nullopt, own_process_id()},
        {L"", own_process_id()},  // empty reads as absent
        {L"412", L"412"},
        {L"0042", L"0042"},       // text, not a number
        {L"99999999999999999999", L"99999999999999999999"},
    };
    for (const pid_case& row : cases) {
        SCOPED_TRACE(row.parent ? narrow(*row.parent) : "absent");
        scoped_variable parent(L"VARDEL_ONEFILE_PARENT", row.parent);
        expansion result = expand(L"<{PID}>");
        EXPECT_TRUE(result.expanded);
        EXPECT_EQ(result.output, L"<" + row.expected + L">");
    }
}

TEST_F(PathSpec, TimeIsPinnedOnFirstUse) {
    ASSERT_EQ(environment_value(L"VARDEL_ONEFILE_START"), std::nullopt);
    expansion first = expand(L"{TIME}_{time}");
    ASSERT_TRUE(first.expanded);
    size_t separator = first.output.find(L'_');
    ASSERT_NE(separator, std::wstring::npos);
    std::wstring digits = first.output.substr(0, separator);
    EXPECT_EQ(first.output.substr(separator + 1), digits) << "same digits twice in one spec";
    EXPECT_EQ(digits.size(), 18u);
    EXPECT_EQ(digits.find_first_not_of(L"0123456789"), std::wstring::npos);
    // The pinned time is stored in VARDEL_ONEFILE_START, which is where later expansions find it.
    EXPECT_EQ(environment_value(L"VARDEL_ONEFILE_START"), digits);

    // Close to the system time now (100 ns units since 1601).
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    long long system = static_cast<long long>(
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    long long taken = std::stoll(digits);
    EXPECT_LE(taken, system);
    // The value must lie within the last 600 seconds, that is 600 × 10,000,000 units of 100 ns.
    EXPECT_GT(taken, system - 600LL * 10000000LL);

    // After the pause a fresh reading would differ, so equal text shows the stored value is
    // reused.
    Sleep(20);
    EXPECT_EQ(expand(L"{TIME}").output, digits) << "a later expansion reuses the pinned time";
}

TEST_F(PathSpec, TimeTakesAnInheritedValueUnchanged) {
    // Inherited values are used as given, even when not digits, and left in the variable
    // unchanged.
    for (const wchar_t* value : {L"133600000000000000", L"not digits", L"007"}) {
        SCOPED_TRACE(narrow(value));
        scoped_variable start(L"VARDEL_ONEFILE_START", value);
        EXPECT_EQ(expand(L"{TIME}").output, value);
        EXPECT_EQ(environment_value(L"VARDEL_ONEFILE_START"), std::wstring(value));
    }
    // An empty value counts as unset: a fresh time replaces it.
    scoped_variable start(L"VARDEL_ONEFILE_START", L"");
    std::wstring fresh = expand(L"{TIME}").output;
    EXPECT_EQ(fresh.size(), 18u);
    EXPECT_EQ(environment_value(L"VARDEL_ONEFILE_START"), fresh);
}

TEST_F(PathSpec, TargetDirectorySpecOfTheParent) {
    scoped_variable parent(L"VARDEL_ONEFILE_PARENT", L"412");
    // With PID 412 the output is the temp folder, \onefile_412_ and the time just pinned; the
    // second expansion finds both variables set, as a child started with this environment would.
    expansion result = expand(L"{TEMP}\\onefile_{PID}_{TIME}");
    ASSERT_TRUE(result.expanded);
    std::optional<std::wstring> start = environment_value(L"VARDEL_ONEFILE_START");
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(result.output, temp_directory() + L"\\onefile_412_" + *start);
    // The child, with both variables inherited, gets the same text.
    EXPECT_EQ(expand(L"{TEMP}\\onefile_{PID}_{TIME}").output, result.output);
}

// Conditions that end the process abnormally, each in a process of its own.
struct abort_case {
    const char* what;
    std::wstring spec;
    size_t capacity;
    std::optional<std::wstring> parent;
    std::optional<std::wstring> start;
    std::optional<std::wstring> argument0;  // nullopt: keep the runtime's
};

// Lets gtest show each parameter by its what text.
void PrintTo(const abort_case& row, std::ostream* out) { *out << row.what; }

class PathSpecAbortTest : public testing::TestWithParam<abort_case> {};

TEST_P(PathSpecAbortTest, EndsAbnormally) {
    const abort_case& row = GetParam();
    scoped_variable parent(L"VARDEL_ONEFILE_PARENT", row.parent);
    scoped_variable start(L"VARDEL_ONEFILE_START", row.start);
    // ExitProcess(100) follows the call, so a return from resolve_path_spec fails the test; only
    // the abort status passes.
    EXPECT_EXIT(
        {
            std::unique_ptr<scoped_argv0> argv0;
            if (row.argument0) argv0 = std::make_unique<scoped_argv0>(row.argument0->c_str());
            std::vector<wchar_t> buffer(row.capacity);
            resolve_path_spec(buffer.data(), row.spec.c_str(), row.capacity);
            // Reached only when the expansion returned.
            ExitProcess(100);
        },
        testing::ExitedWithCode(kAbortExitStatus), "");
}

std::wstring company() { return kCompanyName; }

// Each row leaves no room for value plus terminator: tool.exe (8 units) in 8, the fresh time's 18
// digits in 18. PROGRAM_BASE aborts in 5 units although tool fits, since the whole name is placed
// first.
INSTANTIATE_TEST_SUITE_P(
    Limits, PathSpecAbortTest,
    testing::Values(
        // A value that would end exactly at the capacity.
        abort_case{"company at capacity", L"{COMPANY}", company().size(), {}, {}, {}},
        abort_case{"company behind a literal", L"x{COMPANY}", company().size() + 1, {}, {}, {}},
        abort_case{"program at capacity", L"{PROGRAM}", 8, {}, {}, L"tool.exe"},
        // The nested {PROGRAM} needs room for the whole name first.
        abort_case{"program base", L"{PROGRAM_BASE}", 5, {}, {}, L"tool.exe"},
        abort_case{"program dir", L"{PROGRAM_DIR}", 7, {}, {}, L"D:\\a\\tool.exe"},
        abort_case{"pid from variable", L"{PID}", 4, L"1234", {}, {}},
        abort_case{"own pid", L"{PID}", 1, {}, {}, {}},
        abort_case{"time from variable", L"{TIME}", 3, {}, L"abc", {}},
        abort_case{"fresh time", L"{TIME}", 18, {}, {}, {}},
        abort_case{"home", L"{HOME}", 3, {}, {}, {}},
        abort_case{"cache dir", L"{CACHE_DIR}", 3, {}, {}, {}},
        // {PID} accepts decimal digits only.
        abort_case{"pid 42x", L"{PID}", 4096, L"42x", {}, {}},
        abort_case{"pid with blank", L"{PID}", 4096, L" 42", {}, {}},
        abort_case{"pid with plus", L"{PID}", 4096, L"+42", {}, {}},
        abort_case{"pid negative", L"{PID}", 4096, L"-42", {}, {}}),
    [](const testing::TestParamInfo<abort_case>& info) {
        // Every character other than a letter or digit becomes _, as gtest parameter names allow
        // only those.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(PathSpecDeathTest, ProgramWithoutArgumentVectorAborts) {
    // Two ways of lacking argv[0] are tried for each program placeholder: a vector whose first
    // entry is null, and no vector at all.
    for (const wchar_t* spec : {L"{PROGRAM}", L"{PROGRAM_BASE}", L"{PROGRAM_DIR}"}) {
        SCOPED_TRACE(narrow(spec));
        EXPECT_EXIT(
            {
                scoped_argv0 none(nullptr);
                wchar_t buffer[64];
                resolve_path_spec(buffer, spec, 64);
                ExitProcess(100);
            },
            testing::ExitedWithCode(kAbortExitStatus), "");
        EXPECT_EXIT(
            {
                scoped_argv0 none{scoped_argv0::no_vector{}};
                wchar_t buffer[64];
                resolve_path_spec(buffer, spec, 64);
                ExitProcess(100);
            },
            testing::ExitedWithCode(kAbortExitStatus), "");
    }
}

}  // namespace
