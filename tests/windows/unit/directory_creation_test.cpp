#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "attached_data/attached_data.h"
#include "paths/paths.h"
#include "support/process_runner.h"
#include "support/test_files.h"

namespace {

std::vector<std::wstring> remembered() {
    std::vector<std::wstring> paths;
    for (int32_t slot = 0; slot < created_directory_count; ++slot) {
        paths.push_back(created_directories[slot] == nullptr ? L"<null>" : created_directories[slot]);
    }
    return paths;
}

bool is_remembered(const std::wstring& path) {
    for (const std::wstring& known : remembered()) {
        if (known == path) return true;
    }
    return false;
}

TEST(EnsureDirectory, FirstCallRemembersTheHomeDirectory) {
    temporary_directory scratch;
    ASSERT_TRUE(ensure_directory(scratch.path().c_str()));
    wchar_t home[4096];
    ASSERT_TRUE(resolve_path_spec(home, L"{HOME}", 4096));
    ASSERT_GE(created_directory_count, 1);
    EXPECT_STREQ(created_directories[0], home);
}

TEST(EnsureDirectory, CreatesAndRemembersExactPaths) {
    temporary_directory scratch;
    std::wstring directory = scratch.path() + L"\\made";
    int32_t before = created_directory_count;
    ASSERT_TRUE(ensure_directory(directory.c_str()));
    EXPECT_TRUE(directory_exists(directory));
    EXPECT_TRUE(is_remembered(directory));

    // A remembered path costs no directory call: gone from disk, it is not
    // made again.
    ASSERT_TRUE(RemoveDirectoryW(directory.c_str()));
    EXPECT_TRUE(ensure_directory(directory.c_str()));
    EXPECT_FALSE(directory_exists(directory));
    int32_t after_first = created_directory_count;

    // Another spelling is another path: created (or found) and remembered.
    std::wstring other_case = scratch.path() + L"\\MADE";
    EXPECT_TRUE(ensure_directory(other_case.c_str()));
    EXPECT_TRUE(directory_exists(other_case));
    EXPECT_EQ(created_directory_count, after_first + 1);
    std::wstring trailing = other_case + L"\\";
    EXPECT_TRUE(ensure_directory(trailing.c_str()));
    EXPECT_EQ(created_directory_count, after_first + 2);
    EXPECT_GE(after_first, before + 1);
}

TEST(EnsureDirectory, ExistingEntriesAndDrives) {
    temporary_directory scratch;
    int32_t before = created_directory_count;

    // Already there: true and remembered.
    EXPECT_TRUE(ensure_directory(scratch.path().c_str()));
    EXPECT_TRUE(is_remembered(scratch.path()));

    // A file where a directory must be: the system reports it as existing.
    std::wstring file = scratch.path() + L"\\file";
    write_whole_file(file, "x");
    EXPECT_TRUE(ensure_directory(file.c_str()));
    EXPECT_TRUE(is_remembered(file));
    int32_t after = created_directory_count;

    // Drives are never created nor remembered; the letter is not examined.
    for (const wchar_t* drive : {L"D:", L"C:", L"Q:", L"?:"}) {
        SCOPED_TRACE(narrow(drive));
        EXPECT_TRUE(ensure_directory(drive));
    }
    EXPECT_EQ(created_directory_count, after);
    EXPECT_GE(after, before + 2);

    // A missing parent: false, nothing remembered.
    std::wstring orphan = scratch.path() + L"\\missing\\child";
    EXPECT_FALSE(ensure_directory(orphan.c_str()));
    EXPECT_FALSE(is_remembered(orphan));
    EXPECT_EQ(created_directory_count, after);
}

TEST(EnsureParentDirectories, CreatesMissingLevelsOutermostFirst) {
    temporary_directory scratch;
    const std::wstring t = scratch.path();
    ensure_directory(t.c_str());  // the climb stops at a known directory
    int32_t before = created_directory_count;

    ensure_parent_directories((t + L"\\a\\b\\c\\file.dll").c_str());
    EXPECT_TRUE(directory_exists(t + L"\\a\\b\\c"));
    EXPECT_FALSE(file_exists(t + L"\\a\\b\\c\\file.dll"));
    std::vector<std::wstring> all = remembered();
    std::vector<std::wstring> added(all.begin() + before, all.end());
    EXPECT_EQ(added, (std::vector<std::wstring>{t + L"\\a", t + L"\\a\\b", t + L"\\a\\b\\c"}));

    // Every level is known now: nothing more is remembered.
    ensure_parent_directories((t + L"\\a\\b\\c\\other.dll").c_str());
    EXPECT_EQ(created_directory_count, before + 3);
}

// A name may hold hundreds of levels; one 8 KiB copy per level on the 2 MiB
// stack (300 levels: 2.4 MiB) would overflow long before the name's limit.
// Run apart, so that the many remembered levels do not fill this process's
// cache.
TEST(EnsureParentDirectoriesDeathTest, CreatesHundredsOfMissingLevels) {
    // The statement runs in a fresh run of this test in another process,
    // which ends with exit(): it makes and removes its own scratch folder.
    EXPECT_EXIT(
        {
            temporary_directory scratch;
            std::wstring deep = scratch.path();
            for (int level = 0; level < 300; ++level) deep += L"\\d";
            ensure_parent_directories((deep + L"\\file.dll").c_str());
            bool made = directory_exists(deep);
            // Innermost first: the shell's removal gives up on paths this long.
            for (std::wstring level = deep; level != scratch.path();
                 level.resize(level.find_last_of(L'\\'))) {
                RemoveDirectoryW(level.c_str());
            }
            RemoveDirectoryW(scratch.path().c_str());
            exit(made ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EnsureParentDirectories, IgnoresPathsWithoutAContainer) {
    int32_t before = created_directory_count;
    ensure_parent_directories(L"file.dll");
    ensure_parent_directories(L"\\file.dll");  // a backslash at position 0 is never taken
    ensure_parent_directories(L"");
    EXPECT_EQ(created_directory_count, before);
}

TEST(EnsureParentDirectoriesDeathTest, AbortsOnMissingOrOverlongPaths) {
    EXPECT_EXIT(
        {
            ensure_parent_directories(nullptr);
            ExitProcess(100);
        },
        testing::ExitedWithCode(kAbortExitStatus), "");
    EXPECT_EXIT(
        {
            std::wstring path = L"Q:\\" + std::wstring(4093, L'n');  // 4096 units
            ensure_parent_directories(path.c_str());
            ExitProcess(100);
        },
        testing::ExitedWithCode(kAbortExitStatus), "");
    // 4095 units fit; the levels cannot be made on a missing drive.
    EXPECT_EXIT(
        {
            std::wstring path = L"Q:\\" + std::wstring(4092, L'n');
            ensure_parent_directories(path.c_str());
            ExitProcess(0);
        },
        testing::ExitedWithCode(0), "");
}

std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

std::wstring current_user_sid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(8) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof(user), &size));
    CloseHandle(token);
    return sid_text(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
}

// The allowed SIDs of a directory's access list, sorted.
std::vector<std::wstring> allowed_sids(const std::wstring& directory) {
    PACL access_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD status = GetNamedSecurityInfoW(directory.c_str(), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &access_list, nullptr, &descriptor);
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<std::wstring> allowed;
    if (status != ERROR_SUCCESS) return allowed;
    if (access_list == nullptr) allowed.push_back(L"<no access list: everyone>");
    for (DWORD index = 0; access_list != nullptr && index < access_list->AceCount; ++index) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(access_list, index, reinterpret_cast<void**>(&header))) break;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        std::wstring entry = sid_text(&ace->SidStart);
        // Full access that reaches everything below.
        if ((ace->Mask & FILE_ALL_ACCESS) != FILE_ALL_ACCESS) entry += L" (partial)";
        if ((header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) !=
            (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) {
            entry += L" (not inherited)";
        }
        allowed.push_back(entry);
    }
    LocalFree(descriptor);
    std::sort(allowed.begin(), allowed.end());
    return allowed;
}

// Wine 8.0 keeps no access list of its own: it derives one from the Unix
// permission bits (the user, SYSTEM, and Everyone when others may read), and
// it does not keep the "protected" flag. So the check is on the entries only,
// against a plain directory in the same place for contrast.
TEST(EnsureDirectory, NewDirectoriesAreOpenToTheUserAndSystemOnly) {
    temporary_directory scratch;
    std::wstring directory = scratch.path() + L"\\private";
    ASSERT_TRUE(ensure_directory(directory.c_str()));
    std::vector<std::wstring> expected = {current_user_sid(), L"S-1-5-18"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(allowed_sids(directory), expected);

    std::wstring plain = scratch.path() + L"\\plain";
    ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
    EXPECT_NE(allowed_sids(plain), expected) << "the check cannot tell a private directory";
}

}  // namespace
