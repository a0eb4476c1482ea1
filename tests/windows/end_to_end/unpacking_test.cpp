// What the parent unpacks: every entry byte-identical at its place, folders
// made as needed, later entries replacing earlier ones of the same name, and
// the folders closed to other users.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "end_to_end/launch_harness.h"

namespace {

// A pattern that shows misplaced or shifted bytes.
std::string patterned_bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed + i / 251) & 0xFF);
    return bytes;
}

std::string current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    alignas(8) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    std::string result;
    wchar_t* text = nullptr;
    if (GetTokenInformation(token, TokenUser, user, sizeof(user), &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text)) {
        result = narrow(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return result;
}

// Relative paths of all files below `folder`, with their content.
void collect_files(const std::wstring& folder, const std::wstring& relative,
                   std::map<std::wstring, std::string>* files) {
    for (const std::wstring& name : list_directory(folder)) {
        std::wstring path = folder + L"\\" + name;
        std::wstring child = relative.empty() ? name : relative + L"\\" + name;
        if (directory_exists(path)) {
            collect_files(path, child, files);
        } else {
            (*files)[child] = read_whole_file(path);
        }
    }
}

class Unpacking : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        entries_ = {
            {L"app.dll", probe_dll_bytes()},
            {L"empty.bin", ""},
            {L"chunks\\exact.bin", patterned_bytes(32768, 1)},
            {L"chunks\\one_more.bin", patterned_bytes(32769, 2)},
            {L"a\\b\\c\\deep.txt", "deep"},
            {L"a\\b\\beside.txt", "beside"},
            {L"a\\top.txt", "top"},
            {L"repeated.txt", "the first, longer content of a repeated name"},
            {L"\u00fcber\\\u540d\u524d.txt", "non-ASCII names"},
            {L"a\\b\\c\\deep.txt", "deep, again"},
            {L"repeated.txt", "later"},
        };
        launcher_ = std::make_unique<suite_launcher>(attached_data_bytes(entries_));
    }
    static void TearDownTestSuite() {
        launcher_.reset();
        entries_.clear();
    }

    static inline std::vector<archive_entry> entries_;
    static inline std::unique_ptr<suite_launcher> launcher_;
};

TEST_F(Unpacking, EveryEntryArrivesByteIdenticalAndLaterNamesWin) {
    temporary_directory copy_parent;
    std::wstring copy = copy_parent.path() + L"\\copy";
    process_options options;
    options.environment[L"PROBE_ACTION"] = L"snapshot:" + copy;
    process_result result = run_process(launcher_->path, L"app.exe", options);
    ASSERT_EQ(result.exit_code, 0UL) << result.standard_error;
    probe_report report = parse_probe_report(result.standard_output);
    ASSERT_TRUE(report.well_formed) << result.standard_output;
    EXPECT_FALSE(report.has("copy_failed")) << report.value("copy_failed");

    std::map<std::wstring, std::string> expected;
    for (const archive_entry& entry : entries_) expected[entry.name] = entry.data;
    std::map<std::wstring, std::string> unpacked;
    collect_files(copy, L"", &unpacked);
    ASSERT_EQ(unpacked.size(), expected.size());
    for (const auto& [name, data] : expected) {
        SCOPED_TRACE(narrow(name));
        auto found = unpacked.find(name);
        ASSERT_NE(found, unpacked.end());
        EXPECT_EQ(found->second.size(), data.size());
        EXPECT_TRUE(found->second == data);
    }
    EXPECT_FALSE(directory_exists(target_folder_of(report)));
}

// The entries of an SDDL access list ("D:P(...)(...)"), sorted.
std::vector<std::string> access_entries(const std::string& sddl) {
    std::vector<std::string> entries;
    for (size_t open = sddl.find('('); open != std::string::npos; open = sddl.find('(', open + 1)) {
        entries.push_back(sddl.substr(open, sddl.find(')', open) - open + 1));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Nobody but the current user and SYSTEM may add a file beside the
// application: every folder of the unpack grants full access to those two
// alone, inherited by what lies below. Wine 8.0 keeps no access lists of its
// own; it maps them to Unix modes and reports them back unprotected, in its
// own order, so only the entries are compared.
TEST_F(Unpacking, FoldersGrantAccessToTheUserAndSystemAlone) {
    temporary_directory copy_parent;
    process_options options;
    options.environment[L"PROBE_ACTION"] = L"snapshot:" + copy_parent.path() + L"\\copy";
    process_result result = run_process(launcher_->path, L"app.exe", options);
    ASSERT_EQ(result.exit_code, 0UL) << result.standard_error;
    std::vector<std::string> lists = parse_probe_report(result.standard_output).all("access_list");
    ASSERT_FALSE(lists.empty());
    if (lists[0].find("|unknown") != std::string::npos) {
        GTEST_SKIP() << "the platform reports no access lists";
    }
    std::string sid = current_user_sid();
    ASSERT_FALSE(sid.empty());
    std::vector<std::string> wanted = {"(A;OICI;FA;;;" + sid + ")", "(A;OICI;FA;;;SY)"};
    std::sort(wanted.begin(), wanted.end());
    // The target folder, then a, a\b, a\b\c, chunks and the non-ASCII one.
    EXPECT_EQ(lists.size(), 6u);
    for (const std::string& folder_and_list : lists) {
        std::string folder = folder_and_list.substr(0, folder_and_list.find('|'));
        SCOPED_TRACE(folder.empty() ? "<target folder>" : folder);
        EXPECT_EQ(access_entries(folder_and_list.substr(folder.size() + 1)), wanted);
    }
}

}  // namespace
