/*
 * Tests the archive reader calls over blocks built byte by byte: a three-byte header, then
 * entries, each a zero-terminated UTF-16LE name, a little-endian 64-bit size and that many data
 * bytes, closed by one zero code unit. Each block is copied into a heap allocation of exactly its
 * size, so a read past the block leaves the allocation. walk drives the reader in the order the
 * layout needs: header once, then name, size and bytes for each entry until the end marker. The
 * tests cover well-formed layouts, field alignment, damaged blocks and the bounds of the cursor
 * and name buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "attached_data/archive_format.h"

namespace {

using bytes = std::vector<unsigned char>;

// Low byte first for each code unit, so u"ab" becomes 61 00 62 00, the UTF-16LE layout the reader
// expects.
void add_units(bytes* block, const std::u16string& text) {
    for (char16_t unit : text) {
        block->push_back(static_cast<unsigned char>(unit & 0xFF));
        block->push_back(static_cast<unsigned char>(unit >> 8));
    }
}

// Least significant byte first: 0x0102030405060708 is written as 08 07 06 05 04 03 02 01.
void add_u64(bytes* block, uint64_t value) {
    for (int i = 0; i < 8; ++i) block->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Name, its terminating zero unit, size, then the data; the end marker is left to the caller, so
// several entries can be chained.
void add_entry(bytes* block, const std::u16string& name, const std::string& data) {
    add_units(block, name);
    add_units(block, std::u16string(1, u'\0'));
    add_u64(block, data.size());
    block->insert(block->end(), data.begin(), data.end());
}

bytes header() { return {0x4B, 0x41, 0x58}; }

// A valid block with no entries: the header plus one zero unit, five bytes in all.
bytes end_marker_only() {
    bytes block = header();
    add_units(&block, std::u16string(1, u'\0'));
    return block;
}

// The block is copied to a heap allocation of exactly its size, so that a
// read past it is a read past an allocation.
struct exact_block {
    // Empty content still gets a one-byte allocation, but size stays 0, so the cursor sees an
    // empty block.
    explicit exact_block(const bytes& content)
        : memory(new unsigned char[content.empty() ? 1 : content.size()]), size(content.size()) {
        std::copy(content.begin(), content.end(), memory);
    }
    ~exact_block() { delete[] memory; }
    // The cursor points into memory, which the destructor frees, so the exact_block must outlive
    // every cursor taken from it.
    archive_cursor cursor() const { return archive_cursor_over(memory, size); }
    unsigned char* memory;
    size_t size;
};

struct walked_entry {
    std::u16string name;
    std::string data;
};

// Walks the whole block; false at the first damage.
bool walk(const bytes& content, std::vector<walked_entry>* entries) {
    exact_block block(content);
    archive_cursor cursor = block.cursor();
    // The header must be consumed first; the name reads below start at the cursor position it
    // leaves behind.
    if (!archive_check_header(&cursor)) return false;
    for (;;) {
        wide_char name[kEntryNameCapacity];
        archive_read_result result = archive_read_name(&cursor, name);
        // archive_read_end means the zero end marker was read; any other non-ok result is damage.
        if (result == archive_read_end) return true;
        if (result != archive_read_ok) return false;
        uint64_t size = 0;
        if (archive_read_size(&cursor, &size) != archive_read_ok) return false;
        // A null pointer means the size is more than the bytes that remain.
        const unsigned char* data = archive_take_bytes(&cursor, size);
        if (data == nullptr) return false;
        // The data are copied out here, because the block is freed when walk returns.
        entries->push_back({name, std::string(reinterpret_cast<const char*>(data), size)});
    }
}

TEST(ArchiveHeader, AcceptsKaxAndMovesBehindIt) {
    exact_block block(end_marker_only());
    archive_cursor cursor = block.cursor();
    // A good header moves the cursor past its three bytes.
    ASSERT_TRUE(archive_check_header(&cursor));
    EXPECT_EQ(cursor.position, 3u);
}

TEST(ArchiveHeader, RejectsEachWrongByteAndShortBlocks) {
    for (size_t wrong = 0; wrong < 3; ++wrong) {
        // Each header byte in turn is replaced by several wrong values; a rejected header must
        // leave the position at 0.
        for (unsigned char value : {0x00, 0x4A, 0x4C, 0x6B, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "byte " << wrong << " = " << int(value));
            bytes content = end_marker_only();
            content[wrong] = value;
            exact_block block(content);
            archive_cursor cursor = block.cursor();
            EXPECT_FALSE(archive_check_header(&cursor));
            EXPECT_EQ(cursor.position, 0u);
        }
    }
    // Blocks of 0, 1 and 2 bytes, each a prefix of a good header, are too short to hold one.
    for (size_t size = 0; size < 3; ++size) {
        SCOPED_TRACE(size);
        bytes full = header();
        exact_block block(bytes(full.begin(), full.begin() + size));
        archive_cursor cursor = block.cursor();
        EXPECT_FALSE(archive_check_header(&cursor));
    }
    // No block at all reads as empty.
    archive_cursor none = archive_cursor_over(nullptr, 100);
    EXPECT_FALSE(archive_check_header(&none));
}

TEST(ArchiveWalk, ReadsWellFormedBlocks) {
    struct walk_case {
        const char* what;
        std::vector<walked_entry> entries;
        bytes tail;
    };
    // The longest name these tests accept; 1024 units is damage in StopsAtDamage.
    const std::u16string longest(1023, u'n');
    const walk_case cases[] = {
        {"no entries", {}, {}},
        {"one entry", {{u"app.dll", "MZ"}}, {}},
        {"zero-size entries back to back", {{u"a", ""}, {u"b", ""}, {u"c", "x"}}, {}},
        // Header of 3 and a 1-unit name put the size at offset 7, the next
        // name at an odd offset; a 3-byte datum shifts to even and back.
        {"fields at odd and even offsets",
         {{u"x", "abc"}, {u"yy", "d"}, {u"z", std::string(257, '\xAB')}}, {}},
        {"non-ASCII names kept as code units",
         {{u"d\x00e9j\x00e0\\\x4e2d\x6587.txt", "1"}, {u"\xD83D\xDE00", "2"}}, {}},
        {"name of 1023 units", {{longest, "z"}}, {}},
        {"a tail after the end marker", {{u"a", "b"}}, {0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const walk_case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row is assembled as header, entries, end marker, then the optional tail.
        bytes content = header();
        for (const walked_entry& entry : row.entries) add_entry(&content, entry.name, entry.data);
        add_units(&content, std::u16string(1, u'\0'));
        content.insert(content.end(), row.tail.begin(), row.tail.end());

        std::vector<walked_entry> walked;
        ASSERT_TRUE(walk(content, &walked));
        ASSERT_EQ(walked.size(), row.entries.size());
        for (size_t i = 0; i < walked.size(); ++i) {
            // The names are compared unit by unit, so non-ASCII and surrogate units must come back
            // unchanged.
            EXPECT_TRUE(walked[i].name == row.entries[i].name) << "entry " << i;
            EXPECT_EQ(walked[i].data, row.entries[i].data) << "entry " << i;
        }
    }
}

TEST(ArchiveWalk, ReadsSizeFieldsAtEveryAlignment) {
    // Names of 1 to 8 units put the size field at every offset modulo 8.
    for (size_t length = 1; length <= 8; ++length) {
        SCOPED_TRACE(length);
        bytes content = header();
        add_units(&content, std::u16string(length, u'q'));
        add_units(&content, std::u16string(1, u'\0'));
        // The size field starts right after the terminator, at 5 + 2 × length bytes; for length 1
        // that is 3 + 2 + 2 = 7.
        size_t field = content.size();
        add_u64(&content, 0x0102030405060708ULL);
        exact_block block(content);
        archive_cursor cursor = block.cursor();
        ASSERT_TRUE(archive_check_header(&cursor));
        wide_char name[kEntryNameCapacity];
        ASSERT_EQ(archive_read_name(&cursor, name), archive_read_ok);
        // archive_read_name must leave the cursor exactly on the size field.
        EXPECT_EQ(cursor.position, field);
        uint64_t size = 0;
        // The value is larger than the block: damage, but read correctly.
        EXPECT_EQ(archive_read_size(&cursor, &size), archive_read_damaged);
        // The value must still be written out, in the right byte order, when the result is damage.
        EXPECT_EQ(size, 0x0102030405060708ULL);
    }
}

TEST(ArchiveWalk, StopsAtDamage) {
    struct damage_case {
        const char* what;
        bytes content;
    };
    std::vector<damage_case> cases;
    // Each case starts from a valid header, so only the bytes behind it decide the outcome.
    auto with_header = [](auto build) {
        bytes content = header();
        build(&content);
        return content;
    };
    cases.push_back({"nothing after the header", header()});
    cases.push_back({"half a code unit after the header", with_header([](bytes* b) { b->push_back(0); })});
    cases.push_back({"name without terminator before the end",
                     with_header([](bytes* b) { add_units(b, u"abc"); })});
    cases.push_back({"terminator cut in half", with_header([](bytes* b) {
                         add_units(b, u"abc");
                         b->push_back(0);
                     })});
    // The end marker after the entry makes the block otherwise well formed, so only the name
    // length can fail it.
    cases.push_back({"name of 1024 units", with_header([](bytes* b) {
                         add_entry(b, std::u16string(1024, u'n'), "");
                         add_units(b, std::u16string(1, u'\0'));
                     })});
    cases.push_back({"name of 5000 units", with_header([](bytes* b) {
                         add_entry(b, std::u16string(5000, u'n'), "");
                         add_units(b, std::u16string(1, u'\0'));
                     })});
    // The name ends properly, but only 7 of the 8 size bytes follow.
    cases.push_back({"size field cut short", with_header([](bytes* b) {
                         add_units(b, std::u16string(u"a\0", 2));
                         b->insert(b->end(), {1, 0, 0, 0, 0, 0, 0});
                     })});
    // The 16 zero bytes behind the field could pass for data and an end marker, so only the size
    // itself can make this case fail.
    cases.push_back({"size of 2^64-1", with_header([](bytes* b) {
                         add_units(b, std::u16string(u"a\0", 2));
                         add_u64(b, UINT64_MAX);
                         b->insert(b->end(), 16, 0);
                     })});
    // 5 data bytes are claimed, 4 remain.
    cases.push_back({"size one more than remains", with_header([](bytes* b) {
                         add_units(b, std::u16string(u"a\0", 2));
                         add_u64(b, 5);
                         b->insert(b->end(), {1, 2, 3, 4});
                     })});
    cases.push_back({"no end marker after the last entry",
                     with_header([](bytes* b) { add_entry(b, u"a", "xyz"); })});
    cases.push_back({"half an end marker", with_header([](bytes* b) {
                         add_entry(b, u"a", "xyz");
                         b->push_back(0);
                     })});
    for (const damage_case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<walked_entry> walked;
        EXPECT_FALSE(walk(row.content, &walked));
    }
}

TEST(ArchiveWalk, SizeThatExactlyFillsTheRestIsAccepted) {
    // The data end at the block's last byte; only the end marker's absence
    // is then damage, not the size.
    bytes content = header();
    // Name "a" plus terminator, then a size equal to the 4 bytes that follow.
    add_units(&content, std::u16string(u"a\0", 2));
    add_u64(&content, 4);
    content.insert(content.end(), {1, 2, 3, 4});
    exact_block block(content);
    archive_cursor cursor = block.cursor();
    ASSERT_TRUE(archive_check_header(&cursor));
    wide_char name[kEntryNameCapacity];
    ASSERT_EQ(archive_read_name(&cursor, name), archive_read_ok);
    uint64_t size = 0;
    ASSERT_EQ(archive_read_size(&cursor, &size), archive_read_ok);
    EXPECT_EQ(size, 4u);
    ASSERT_NE(archive_take_bytes(&cursor, 4), nullptr);
    // Nothing is left for the end marker, so the next name read reports damage rather than end.
    EXPECT_EQ(archive_read_name(&cursor, name), archive_read_damaged);
}

TEST(ArchiveWalk, DamagedNameLeavesCursorAndBufferSafe) {
    bytes content = header();
    // 1500 units is more than the name buffer holds.
    add_units(&content, std::u16string(1500, u'n'));
    add_units(&content, std::u16string(1, u'\0'));
    exact_block block(content);
    archive_cursor cursor = block.cursor();
    ASSERT_TRUE(archive_check_header(&cursor));
    // Guard units behind the name buffer catch a write past it.
    struct {
        wide_char name[kEntryNameCapacity];
        wide_char guard[8];
    } buffer;
    for (wide_char& unit : buffer.guard) unit = u'G';
    EXPECT_EQ(archive_read_name(&cursor, buffer.name), archive_read_damaged);
    // A damaged name leaves the cursor where the name began.
    EXPECT_EQ(cursor.position, 3u);
    for (wide_char unit : buffer.guard) EXPECT_EQ(unit, u'G');
}

TEST(ArchiveTakeBytes, StaysInsideTheBlock) {
    exact_block block(bytes{1, 2, 3, 4, 5});
    archive_cursor cursor = block.cursor();
    // Oversized takes, including UINT64_MAX, fail without moving the cursor.
    EXPECT_EQ(archive_take_bytes(&cursor, 6), nullptr);
    EXPECT_EQ(archive_take_bytes(&cursor, UINT64_MAX), nullptr);
    EXPECT_EQ(cursor.position, 0u);
    // A zero-byte take succeeds and returns the current position without advancing.
    EXPECT_EQ(archive_take_bytes(&cursor, 0), block.memory);
    EXPECT_EQ(archive_take_bytes(&cursor, 5), block.memory);
    EXPECT_EQ(archive_take_bytes(&cursor, 1), nullptr);
    // Once all 5 bytes are taken, any further nonzero take fails, but a zero-byte take still
    // returns the end pointer.
    EXPECT_EQ(archive_take_bytes(&cursor, 0), block.memory + 5);
}

}  // namespace
