#include <gtest/gtest.h>

#include <string>

#include "attached_data/attached_data.h"
#include "support/process_runner.h"

namespace {

std::string take(size_t count) {
    return std::string(reinterpret_cast<const char*>(take_entry_data(count)), count);
}

// The block in attached_data.rc, walked through the image's own resource.
TEST(AttachedDataReader, WalksTheBlockOfItsOwnImage) {
    locate_attached_data();
    check_attached_data_header();

    const wchar_t* name = read_entry_name();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"app.dll");
    EXPECT_EQ(read_entry_size(), 5u);  // a size field at an odd offset
    EXPECT_EQ(take(5), "hello");

    name = read_entry_name();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"empty");
    EXPECT_EQ(read_entry_size(), 0u);

    name = read_entry_name();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"d\x00e9\\\x4e2d.txt");  // code units as stored
    EXPECT_EQ(read_entry_size(), 3u);
    EXPECT_EQ(take(3), "abc");

    EXPECT_EQ(read_entry_name(), nullptr);

    // Locating again starts the walk afresh.
    locate_attached_data();
    check_attached_data_header();
    name = read_entry_name();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"app.dll");
}

TEST(AttachedDataReaderDeathTest, ReadsPastTheBlockEndTheLaunchWithStatus2) {
    // Data beyond what remains of the block.
    EXPECT_EXIT(
        {
            locate_attached_data();
            check_attached_data_header();
            read_entry_name();
            read_entry_size();
            take_entry_data(1u << 20);
            ExitProcess(100);
        },
        testing::ExitedWithCode(2), "");
    // A name read from inside the tail runs into the block's end without a
    // terminator... or into a size: either way never past the block.
    EXPECT_EXIT(
        {
            locate_attached_data();
            check_attached_data_header();
            while (read_entry_name() != nullptr) take_entry_data(read_entry_size());
            // The tail: 7 zero bytes, then the 64-bit field. The next name
            // reads as the end, and so on until the block ends.
            for (int i = 0; i < 16; ++i) read_entry_name();
            ExitProcess(100);
        },
        testing::ExitedWithCode(2), "");
}

}  // namespace
