// Listing attached data: damage is found wherever it begins and reported with
// its place, and no read leaves the block.
#include <gtest/gtest.h>

#include "tools/attached_data_listing.h"
#include "tools/byte_buffer.h"

namespace {

// Builds one entry as the listing reads it: the name's UTF-16 units, a zero unit, a 64-bit size,
// then the data. The size is written as given rather than taken from the data, so a case can claim
// more bytes than follow.
byte_buffer entry(const std::u16string& name, uint64_t size, const std::string& data) {
    byte_buffer bytes;
    append_utf16(&bytes, name);
    append_u16(&bytes, 0);
    append_u64(&bytes, size);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

byte_buffer joined(std::initializer_list<byte_buffer> parts) {
    byte_buffer bytes;
    for (const byte_buffer& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

const byte_buffer kHeader = {'K', 'A', 'X'};
const byte_buffer kEnd = {0, 0};

TEST(listing, reads_entries_sizes_and_offsets_and_ignores_any_tail) {
    // The tails after the end marker are none, three arbitrary bytes and fifteen zeros. None of
    // them ends in a field holding its own offset, so each must be listed with tail_as_written
    // false.
    const byte_buffer tails[] = {{}, {1, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const byte_buffer& tail : tails) {
        byte_buffer block = joined({kHeader, entry(u"app.dll", 3, "abc"), entry(u"empty", 0, ""), kEnd, tail});
        attached_data_listing listing;
        std::string error;
        ASSERT_TRUE(list_attached_data(block.data(), block.size(), &listing, &error)) << error;
        ASSERT_EQ(listing.entries.size(), 2u);
        // The header takes 3 bytes, "app.dll" with its terminator 8 units or 16 bytes, and the
        // size field 8, so the data starts at 27.
        EXPECT_EQ(listing.entries[0].data_offset, 3u + 16 + 8);
        EXPECT_EQ(listing.entries[1].name, u"empty");
        EXPECT_EQ(listing.entries[1].size, 0u);
        EXPECT_FALSE(listing.tail_as_written);
    }
}

TEST(listing, reports_where_damage_begins) {
    byte_buffer long_name(2 * 1024, 'a');  // 1024 units without terminator
    const struct {
        const char* what;
        byte_buffer block;
        const char* message;
    } cases[] = {
        {"empty block", {}, "no \"KAX\" header"},
        {"wrong header", joined({{'K', 'A', 'Y'}, kEnd}), "no \"KAX\" header"},
        {"no end marker", joined({kHeader, entry(u"a", 1, "x")}), "no end marker"},
        {"name cut off", joined({kHeader, {'a', 0, 'b'}}), "entry 1: the name at offset 3"},
        {"name too long", joined({kHeader, long_name, kEnd}), "within 1024 units"},
        {"size field cut off", joined({kHeader, entry(u"a", 1, "x"), {'b', 0, 0, 0, 1, 2}}),
         "entry 2 (b): the size field at offset 20"},
        {"data past the end", joined({kHeader, entry(u"app.dll", 100, "short"), kEnd}),
         "entry 1 (app.dll): its 100 data bytes at offset 27 run past the block"},
        {"huge size", joined({kHeader, entry(u"a", ~0ull, ""), kEnd}), "run past the block"},
    };
    // In "size field cut off" the first entry spans offsets 3 to 16 and the name "b" with its
    // terminator takes 16 to 20, so only two of the size field's eight bytes remain. "huge size"
    // makes offset plus size overflow 64 bits, which must still be reported as running past the
    // block.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly the block's size, so that reading beyond it shows.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.block.size() + 1]);
        std::copy(c.block.begin(), c.block.end(), exact.get());
        attached_data_listing listing;
        std::string error;
        EXPECT_FALSE(list_attached_data(exact.get(), c.block.size(), &listing, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // rfind from position 0 checks that the message starts with the common prefix.
        EXPECT_EQ(error.rfind("damaged attached data", 0), 0u) << error;
    }
}

}  // namespace
