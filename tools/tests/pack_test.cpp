// Packing folders: the layout and order of the attached data, the refusals
// of names Windows cannot hold, and a payload of the reference data's size.
#include <gtest/gtest.h>

#include "attached_data/archive_format.h"
#include "scratch_folder.h"
#include "tools/attached_data_listing.h"
#include "tools/pack.h"

namespace {

// Lists a packed block, recording any failure with the listing's error text instead of stopping
// the test, and returns whatever the listing holds.
attached_data_listing listing_of(const byte_buffer& block) {
    attached_data_listing listing;
    std::string error;
    EXPECT_TRUE(list_attached_data(block.data(), block.size(), &listing, &error)) << error;
    return listing;
}

// Files are written out of order and one sits in a subfolder. The listing must put the application
// DLL first and the rest in the expected order, with the folder separator turned into a backslash.
TEST(pack, application_dll_first_then_names_in_order_with_the_tail) {
    scratch_folder folder;
    folder.write("zeta.txt", "z");
    folder.write("sub/inner.dat", "inner");
    folder.write("app.dll", "MZ dll");
    folder.write("Alpha.txt", "");
    byte_buffer block;
    std::string error;
    ASSERT_TRUE(pack_folder(folder.root().string(), "app.dll", &block, &error)) << error;

    attached_data_listing listing = listing_of(block);
    std::vector<std::u16string> names;
    for (const listed_entry& entry : listing.entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"app.dll", u"Alpha.txt", u"sub\\inner.dat", u"zeta.txt"}));
    EXPECT_EQ(listing.entries[0].data_offset, 3u + 2 * 8 + 8);  // header, "app.dll" + 0, size
    EXPECT_EQ(listing.entries[1].size, 0u);
    // Zero bytes up to a multiple of 8, then a field holding its own offset.
    EXPECT_TRUE(listing.tail_as_written);
    // Taken together: the block length is a multiple of 8, its last 8 bytes hold their own offset,
    // and fewer than 8 padding bytes lie between the end marker's 2 bytes and that field.
    EXPECT_EQ(block.size() % 8, 0u);
    EXPECT_EQ(le64(&block[block.size() - 8]), block.size() - 8);
    EXPECT_LT(block.size() - 8 - (listing.end_marker_offset + 2), 8u);
}

// Packing must depend neither on the order in which files were created nor on repeated runs. The
// second folder gets the same names and contents written in reverse, and all three blocks must
// match byte for byte.
TEST(pack, same_files_give_the_same_bytes_whatever_order_they_were_made_in) {
    scratch_folder first, second;
    const char* const names[] = {"app.dll", "b/c/d.txt", "b/a.txt", "Z.bin", "données.txt"};
    for (int i = 0; i < 5; ++i) first.write(names[i], std::string(names[i]) + " content");
    for (int i = 4; i >= 0; --i) second.write(names[i], std::string(names[i]) + " content");
    byte_buffer once, twice, other;
    std::string error;
    ASSERT_TRUE(pack_folder(first.root().string(), "app.dll", &once, &error)) << error;
    ASSERT_TRUE(pack_folder(first.root().string(), "app.dll", &twice, &error)) << error;
    ASSERT_TRUE(pack_folder(second.root().string(), "app.dll", &other, &error)) << error;
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once, other);
}

// The UTF-8 names must arrive as UTF-16, the emoji as one surrogate pair and each '/' as a
// backslash. The expected indexes put "données" before "emoji".
TEST(pack, names_from_utf8_become_utf16_with_backslashes) {
    scratch_folder folder;
    folder.write("app.dll", "x");
    folder.write("données/日本.txt", "y");
    folder.write("emoji😀.txt", "z");
    byte_buffer block;
    std::string error;
    ASSERT_TRUE(pack_folder(folder.root().string(), "app.dll", &block, &error)) << error;
    attached_data_listing listing = listing_of(block);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[1].name, u"données\\日本.txt");
    EXPECT_EQ(listing.entries[2].name, u"emoji\U0001F600.txt");
}

// The application DLL is passed with a backslash, as names are stored, and must still be found
// under bin/ and listed first.
TEST(pack, application_dll_may_lie_in_a_subfolder) {
    scratch_folder folder;
    folder.write("a.txt", "a");
    folder.write("bin/app.dll", "x");
    byte_buffer block;
    std::string error;
    ASSERT_TRUE(pack_folder(folder.root().string(), "bin\\app.dll", &block, &error)) << error;
    EXPECT_EQ(listing_of(block).entries[0].name, u"bin\\app.dll");
}

// One refusal case: the files to create beside app.dll, the application DLL name passed to
// pack_folder, and text the error must contain.
struct refusal {
    const char* file;           // made in the folder beside app.dll ("" for none)
    const char* other_file;     // a second file, for clashes
    const char* application_dll;
    const char* message;        // part of the one-line error
};

TEST(pack, refuses_names_windows_cannot_hold_naming_the_file) {
    const refusal cases[] = {
        {"CON", "", "app.dll", "\"CON\" is a reserved device name"},
        {"sub/nul.txt", "", "app.dll", "\"NUL\" is a reserved device name"},
        {"com1.tar.gz", "", "app.dll", "\"COM1\" is a reserved device name"},
        {"Lpt9 .log", "", "app.dll", "\"LPT9\" is a reserved device name"},
        {"aux/inner.txt", "", "app.dll", "\"AUX\" is a reserved device name"},
        {"a<b", "", "app.dll", "character '<'"},
        {"a>b", "", "app.dll", "character '>'"},
        {"a:b", "", "app.dll", "character ':'"},
        {"a\"b", "", "app.dll", "character '\"'"},
        {"a\\b", "", "app.dll", "character '\\'"},
        {"a|b", "", "app.dll", "character '|'"},
        {"a?b", "", "app.dll", "character '?'"},
        {"a*b", "", "app.dll", "character '*'"},
        {"tab\there", "", "app.dll", "control character"},
        {"trailing.", "", "app.dll", "trailing dot"},
        {"trailing ", "", "app.dll", "trailing space"},
        {"bad\xff.txt", "", "app.dll", "not valid UTF-8"},
        {"Readme.txt", "README.TXT", "app.dll", "differs only in case"},
        {"Données.txt", "DONNÉES.TXT", "app.dll", "differs only in case"},
        {"data", "DATA/inner.txt", "app.dll", "differs only in case from a folder"},
        {"", "", "missing.dll", "application DLL \"missing.dll\" is not a file"},
        {"", "", "APP.DLL", "application DLL \"APP.DLL\" is not a file"},
        {"", "", "../app.dll", "\"..\" component"},
        {"", "", "./app.dll", "\".\" component"},
        {"", "", "sub//app.dll", "empty path component"},
    };
    // Reserved device names must be refused whatever their case, with an extension, with a space
    // before the dot, or as a folder. The clash cases need the second file. The last cases leave
    // the folder alone and vary only the application DLL path.
    for (const refusal& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.other_file + " | " + c.application_dll);
        scratch_folder folder;
        folder.write("app.dll", "dll");
        if (*c.file) folder.write(c.file, "x");
        if (*c.other_file) folder.write(c.other_file, "y");
        byte_buffer block;
        std::string error;
        EXPECT_FALSE(pack_folder(folder.root().string(), c.application_dll, &block, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The message names the offending file.
        std::string named = *c.file ? c.file : c.application_dll;
        EXPECT_NE(error.find(named), std::string::npos) << error;
    }
}

// The five 200-unit folders and their slashes take 1005 units, and the file name fills the rest:
// 17, 18 or 19 'f's give paths of 1022, 1023 and 1024 units.
TEST(pack, names_hold_at_most_1023_units) {
    const std::string part(200, 'n');
    const std::string folders = part + "/" + part + "/" + part + "/" + part + "/" + part + "/";  // 1005 units
    for (size_t length : {1022u, 1023u, 1024u}) {
        SCOPED_TRACE(length);
        scratch_folder folder;
        folder.write("app.dll", "dll");
        folder.write(folders + std::string(length - folders.size(), 'f'), "x");
        byte_buffer block;
        std::string error;
        bool packed = pack_folder(folder.root().string(), "app.dll", &block, &error);
        // Only lengths up to one below kEntryNameCapacity may pack. The 1024-unit path must be
        // refused with a message stating both its length and the limit.
        EXPECT_EQ(packed, length <= kEntryNameCapacity - 1) << error;
        if (!packed) {
            EXPECT_NE(error.find("1024 UTF-16 units long; at most 1023"), std::string::npos) << error;
        }
    }
}

// As large as the reference data and spread like it: 48 files, some in
// subfolders, 64 MiB and more.
TEST(pack, large_payload_packs_and_lists_byte_for_byte) {
    scratch_folder folder;
    const uint64_t kTotal = 64ull << 20;
    const int kFiles = 48;
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (int i = 0; i < kFiles; ++i) {
        // Every third file goes into lib/, the one after each of those into data/deep/er/, and the
        // rest into the root. For example, i = 1 gives data/deep/er/file_101.bin, i = 2 gives
        // file_102.bin and i = 3 gives lib/file_103.bin.
        std::string name = i == 0 ? "application.dll"
                                  : (i % 3 == 0 ? "lib/" : i % 3 == 1 ? "data/deep/er/" : "") +
                                        std::string("file_") + std::to_string(100 + i) + ".bin";
        // Every file but the last gets 1398101 - 1000 + 37*i bytes, for example 1397138 for i = 1.
        // The last takes what remains of 64 MiB plus 12345, so the total is exactly kTotal +
        // 12345.
        uint64_t size = i + 1 == kFiles ? kTotal - total + 12345 : kTotal / kFiles - 1000 + 37 * i;
        folder.write(name, pattern_bytes(size, i));
        names.push_back(name);
        sizes.push_back(size);
        total += size;
    }
    byte_buffer block;
    std::string error;
    ASSERT_TRUE(pack_folder(folder.root().string(), "application.dll", &block, &error)) << error;
    attached_data_listing listing = listing_of(block);
    ASSERT_EQ(listing.entries.size(), static_cast<size_t>(kFiles));
    EXPECT_GE(total, kTotal);
    EXPECT_EQ(listing.entries[0].name, u"application.dll");
    for (const listed_entry& entry : listing.entries) {
        // The names here are ASCII, so narrowing each unit to a char and turning backslashes back
        // into slashes recovers the name as written.
        std::string name(entry.name.begin(), entry.name.end());
        for (char& c : name) c = c == '\\' ? '/' : c;
        // index equals names.size() when the name is missing, which the next assertion catches.
        size_t index = std::find(names.begin(), names.end(), name) - names.begin();
        ASSERT_LT(index, names.size()) << name;
        ASSERT_EQ(entry.size, sizes[index]) << name;
        // The seed is the file's index, which equals the i it was written with, since names were
        // pushed in creation order.
        byte_buffer expected = pattern_bytes(sizes[index], static_cast<uint32_t>(index));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + entry.data_offset)) << name;
    }
}

}  // namespace
