// The finished image through the platform's own queries: version
// information, resource lookup by type, id and language, the icon, and a
// launch whose application reports the common controls it got.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Resource id of the attached data; both the language check and the byte comparison look it up
// under RT_RCDATA.
constexpr WORD kAttachedDataId = 27;
constexpr DWORD kManifestSize = 1265;

// The result keeps its trailing backslash, so callers append bare file names.
std::wstring own_directory() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\') + 1);
}

// The image and its packed attached data lie next to this test program.
std::wstring image_path() { return own_directory() + L"image_under_test.exe"; }

// Binary mode keeps bytes untranslated; a file that won't open gives an empty string, which the
// size check in attached_data_is_the_packed_folder catches.
std::string file_bytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring four_part_version() { return std::wstring(EXPECTED_VERSION) + L".0"; }

// Reads the image's version block once for the suite into block_, which every test of this fixture
// then queries.
class version_information : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DWORD ignored = 0;
        // Zero means the image has no version resource or can't be read; the error code is printed
        // with the failure.
        DWORD size = GetFileVersionInfoSizeW(image_path().c_str(), &ignored);
        ASSERT_NE(size, 0u) << "GetFileVersionInfoSizeW failed: " << GetLastError();
        block_.assign(size, 0);
        ASSERT_TRUE(GetFileVersionInfoW(image_path().c_str(), 0, size, block_.data()));
    }
    // Looks under language 0000 and code page 04b0, the single pair that
    // translation_is_neutral_unicode expects; an absent key gives "<missing>", which matches none
    // of the expected values.
    static std::wstring string_value(const std::wstring& key) {
        std::wstring path = L"\\StringFileInfo\\000004b0\\" + key;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), path.c_str(), &value, &length) || value == nullptr) return L"<missing>";
        return static_cast<const wchar_t*>(value);
    }
    static std::vector<unsigned char> block_;
};
std::vector<unsigned char> version_information::block_;

TEST_F(version_information, strings_are_the_build_inputs) {
    const struct {
        const wchar_t* key;
        std::wstring expected;
    } cases[] = {
        {L"CompanyName", EXPECTED_COMPANY},
        {L"ProductName", EXPECTED_PRODUCT},
        {L"FileVersion", four_part_version()},
        {L"ProductVersion", four_part_version()},
        {L"OriginalFilename", EXPECTED_ORIGINAL_FILENAME},
        {L"InternalName", EXPECTED_PRODUCT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::string(c.key, c.key + wcslen(c.key)));
        EXPECT_TRUE(string_value(c.key) == c.expected);
    }
    // Only the start "<product> by <company> & " is fixed; whatever follows the ampersand isn't
    // checked.
    std::wstring description_start = std::wstring(EXPECTED_PRODUCT) + L" by " + EXPECTED_COMPANY + L" & ";
    EXPECT_EQ(string_value(L"FileDescription").compare(0, description_start.size(), description_start), 0);
}

TEST_F(version_information, fixed_information_holds_the_version_and_application_type) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwStrucVersion, 0u);
    std::wstring version = four_part_version();
    wchar_t shown[64];
    swprintf(shown, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
             HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    EXPECT_TRUE(version == shown);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(version_information, translation_is_neutral_unicode) {
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are a single pair, language then code page: neutral language 0 and code page 1200
    // (0x04B0, UTF-16).
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04B0);
}

// Resources read from the image loaded as data, as the shell reads them.
class image_resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loading as a data file and image resource maps the file for resource lookups without
        // running its code.
        module_ = LoadLibraryExW(image_path().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "LoadLibraryExW failed: " << GetLastError();
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }

    // Takes the first language the lookup finds and returns an empty string when the resource is
    // absent, which fails every size comparison below.
    static std::string bytes_of(const wchar_t* type, WORD id) {
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return "";
        const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return std::string(data, SizeofResource(module_, found));
    }
    static HMODULE module_;
};
HMODULE image_resources::module_ = nullptr;

BOOL CALLBACK collect_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
    // The vector arrives through the LONG_PTR argument; returning TRUE keeps the enumeration going
    // so that every language is collected.
    reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
    return TRUE;
}

TEST_F(image_resources, each_resource_has_only_the_neutral_language) {
    const struct {
        const wchar_t* type;
        WORD id;
        const char* what;
    } cases[] = {
        {RT_ICON, 1, "icon"},
        {RT_RCDATA, kAttachedDataId, "attached data"},
        {RT_GROUP_ICON, 1, "icon group"},
        {RT_VERSION, 1, "version block"},
        {RT_MANIFEST, 1, "manifest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WORD> languages;
        // The return value is ignored: a missing resource leaves the list empty, and the
        // comparison with the single neutral language fails.
        EnumResourceLanguagesW(module_, c.type, MAKEINTRESOURCEW(c.id), collect_language,
                               reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(languages, std::vector<WORD>{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)});
    }
}

TEST_F(image_resources, attached_data_is_the_packed_folder) {
    std::string packed = file_bytes(own_directory() + L"image_under_test.kax");
    // Anything longer than three bytes rules out a missing or unreadable packed file.
    ASSERT_GT(packed.size(), 3u);
    std::string attached = bytes_of(RT_RCDATA, kAttachedDataId);
    EXPECT_EQ(attached.size(), packed.size());
    EXPECT_TRUE(attached == packed);
}

TEST_F(image_resources, manifest_has_its_size) {
    EXPECT_EQ(bytes_of(RT_MANIFEST, 1).size(), kManifestSize);
}

TEST_F(image_resources, icon_is_accepted_by_the_platform) {
    std::string group = bytes_of(RT_GROUP_ICON, 1);
    // Twenty bytes are the 6-byte directory header plus one 14-byte entry, so the group holds a
    // single icon.
    ASSERT_EQ(group.size(), 20u);
    int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(&group[0]), TRUE, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_EQ(id, 1);
    std::string image = bytes_of(RT_ICON, 1);
    ASSERT_EQ(image.size(), 185384u);
    // 0x00030000 is the format version the call requires; the icon is requested at 175 by 256 and
    // its colour bitmap is checked for that size.
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(&image[0]), static_cast<DWORD>(image.size()),
                                          TRUE, 0x00030000, 175, 256, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "CreateIconFromResourceEx failed: " << GetLastError();
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 175);
    EXPECT_EQ(colour.bmHeight, 256);
    // GetIconInfo hands back both bitmaps for the caller to delete, and the icon itself is
    // destroyed after them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

// A whole launch: the application's exit status is the common-controls
// major version of the child, which the manifest raises to 6.
TEST(finished_image_launch, application_runs_with_version_6_common_controls) {
    // The quotes keep a path with spaces as one argument.
    std::wstring command = L"\"" + image_path() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(image_path().c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << "CreateProcessW failed: " << GetLastError();
    // Waits two minutes at most; a launch that hasn't ended by then fails the test before its
    // status is read.
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(status, 6u);
}

}  // namespace
