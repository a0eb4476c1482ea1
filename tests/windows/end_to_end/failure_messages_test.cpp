// Every failure the launch reports: its one line, the stream it goes to, exit
// status 2, and what is left in the temp directory afterwards.
#include <gtest/gtest.h>

#include <regex>

#include "end_to_end/launch_harness.h"

namespace {

// Which standard stream a failure is expected on.
enum class stream { output, error };
// What the failed launch leaves in the temp directory; `unsettled` where the
// damage is found before or after the first file is made, as the reader chooses.
enum class leftover { none, target_folder, unsettled };

struct failure_case {
    const char* name;
    std::optional<std::string> attached_data;
    stream expected_stream;
    // A regular expression for the whole of that stream; the other stays empty.
    std::string expected_text;
    leftover expected_leftover;
};

// Puts a backslash before every regex metacharacter ($& is the whole match), so C:\a.txt becomes
// C:\\a\.txt.
std::string escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// regex_match must cover the whole stream, so an escaped line demands exactly that text.
std::string exactly(const std::string& line) { return escaped(line); }

// The full path of an entry below a target folder of this run.
std::string entry_path_pattern(const std::string& name_tail) {
    // Matches the temp directory, then onefile_, two decimal numbers joined by an underscore, and
    // the escaped tail.
    return escaped(narrow(temp_directory()) + "\\onefile_") + "[0-9]+_[0-9]+" +
           escaped(name_tail);
}

std::vector<failure_case> failure_cases() {
    std::string probe = probe_dll_bytes();
    // The UTF-16 name followed by its two-byte zero terminator.
    std::string a_name = utf16_bytes(L"app.dll") + std::string(2, '\0');
    // Rows damage the header, cut the name, size field, data or end marker, or supply a valid
    // layout whose content fails later: a file where a folder is needed, data that is not a DLL,
    // or a DLL without the entry point.
    return {
        {"HeaderThirdByteWrong", "KAY" + a_name + u64_bytes(0) + std::string(2, '\0'),
         stream::output, exactly("Error, couldn't find attached data header.\n"), leftover::none},
        {"HeaderFirstByteWrong", "XAX" + a_name + u64_bytes(0) + std::string(2, '\0'),
         stream::output, exactly("Error, couldn't find attached data header.\n"), leftover::none},
        {"BlockShorterThanHeader", std::string("KA"), stream::output,
         exactly("Error, couldn't find attached data header.\n"), leftover::none},
        {"NoResource27", std::nullopt, stream::output,
         exactly("Error, couldn't find attached data header.\n"), leftover::none},
        {"NameWithoutTerminator", "KAX" + utf16_bytes(L"app.dll"), stream::output,
         exactly("Error, attached data is damaged.\n"), leftover::none},
        {"SizeFieldCut", "KAX" + a_name + std::string("\x05\0\0", 3), stream::output,
         exactly("Error, attached data is damaged.\n"), leftover::none},
        {"DataShorterThanSize", "KAX" + a_name + u64_bytes(100) + std::string(10, 'x'),
         stream::output, exactly("Error, attached data is damaged.\n"), leftover::unsettled},
        {"NoEndMarker", attached_data_bytes({{L"app.dll", probe}}).substr(0, 3 + a_name.size() + 8 + probe.size()),
         stream::output, exactly("Error, attached data is damaged.\n"), leftover::unsettled},
        // The parent unpacks nothing and starts the child, which has no DLL.
        {"NoEntries", attached_data_bytes({}), stream::output,
         exactly("Error, attached data holds no application DLL.\n"), leftover::none},
        {"FileWhereFolderMustBe",
         attached_data_bytes({{L"app.dll", probe}, {L"sub", "x"}, {L"sub\\f.txt", "y"}}),
         stream::error,
         "Error, failed to open '" + entry_path_pattern("\\sub\\f.txt") + "' for writing\\.\n",
         leftover::target_folder},
        // The runtime's narrow output ends the path at the first character
        // above U+00FF and goes on after the conversion.
        {"FileWhereFolderMustBeWideName",
         attached_data_bytes(
             {{L"app.dll", probe}, {L"sub", "x"}, {L"sub\\d\u00e9j\u00e0\u4e2d\u6587.txt", "y"}}),
         stream::error,
         "Error, failed to open '" + entry_path_pattern("\\sub\\d\xe9j\xe0") + "' for writing\\.\n",
         leftover::target_folder},
        {"DllNotLoadable", attached_data_bytes({{L"app.dll", "not a DLL at all"}}), stream::error,
         exactly("Error, load DLL. ([Error 193] " + system_error_text(193) + ")\n"),
         leftover::none},
        {"DllWithoutRunCode",
         attached_data_bytes({{L"app.dll", built_file_bytes(L"no_run_code.dll")}}),
         stream::output, exactly("Error, DLL entry point not found.\n"), leftover::none},
    };
}

class FailureMessages : public ::testing::Test {
protected:
    // Every launcher is built once before the test, named by its index, so case i always runs
    // launcher i.
    static void SetUpTestSuite() {
        scratch_ = new temporary_directory();
        cases_ = new std::vector<failure_case>(failure_cases());
        for (size_t i = 0; i < cases_->size(); ++i) {
            make_launcher(launcher_path(i), (*cases_)[i].attached_data);
        }
    }
    // The cases and the scratch folder, with every launcher in it, are deleted only after the
    // suite.
    static void TearDownTestSuite() {
        delete cases_;
        delete scratch_;
    }
    static std::wstring launcher_path(size_t index) {
        return scratch_->path() + L"\\failing_" + std::to_wstring(index) + L".exe";
    }

    static temporary_directory* scratch_;
    static std::vector<failure_case>* cases_;
};

temporary_directory* FailureMessages::scratch_ = nullptr;
std::vector<failure_case>* FailureMessages::cases_ = nullptr;

TEST_F(FailureMessages, OneLineOnItsStreamAndStatusTwo) {
    for (size_t i = 0; i < cases_->size(); ++i) {
        const failure_case& failure = (*cases_)[i];
        SCOPED_TRACE(failure.name);
        process_options options;
        // A fresh start value per case, so target_folders_with_start finds only the folders this
        // launch left.
        std::wstring start = unique_start_value();
        // nullopt clears any inherited parent variable, so each launch sees only the start value
        // set here.
        options.environment[L"VARDEL_ONEFILE_PARENT"] = std::nullopt;
        options.environment[L"VARDEL_ONEFILE_START"] = start;
        process_result result = run_process(launcher_path(i), L"failing.exe argument", options);

        // Every failure, whatever its message, must end with status 2.
        EXPECT_EQ(result.exit_code, 2UL);
        std::string output = without_carriage_returns(result.standard_output);
        std::string error = without_carriage_returns(result.standard_error);
        // The expected stream is matched against the pattern, and the other must stay empty.
        const std::string& reported = failure.expected_stream == stream::output ? output : error;
        const std::string& other = failure.expected_stream == stream::output ? error : output;
        EXPECT_TRUE(std::regex_match(reported, std::regex(failure.expected_text)))
            << "got: " << reported << "\nwanted: " << failure.expected_text;
        EXPECT_EQ(other, "");

        std::vector<std::wstring> left = target_folders_with_start(start);
        // Unsettled cases skip the count but still have their folders removed below.
        if (failure.expected_leftover != leftover::unsettled) {
            EXPECT_EQ(left.size(), failure.expected_leftover == leftover::none ? 0u : 1u);
        }
        // Removing leftovers keeps them from being counted by later cases.
        for (const std::wstring& folder : left) remove_tree(folder);
    }
}

}  // namespace
