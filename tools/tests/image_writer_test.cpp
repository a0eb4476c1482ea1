// Writing resources into an image: the section's place and the header fields
// it changes, the directory read back, replacing the attached data, and the
// images the writer refuses.
#include <gtest/gtest.h>

#include "image_test_support.h"
#include "synthetic_stub.h"
#include "tools/pe_image.h"
#include "tools/resource_section.h"

namespace {

// Parses `bytes`, recording a test failure on error.
pe_image parsed(byte_buffer bytes) {
    pe_image image;
    std::string error;
    EXPECT_TRUE(parse_pe_image(std::move(bytes), &image, &error)) << error;
    return image;
}

TEST(image_writer, adds_a_page_aligned_resource_section_and_changes_only_its_fields) {
    byte_buffer stub = synthetic_stub();
    pe_image image = finished_image(small_attached_data());
    ASSERT_EQ(image.sections.size(), 4u);
    const pe_section& rsrc = image.sections.back();
    EXPECT_EQ(rsrc.name, ".rsrc");
    // The raw data starts on a 4096-byte boundary and its size is a multiple of 0x200.
    EXPECT_EQ(rsrc.raw_offset % 4096, 0u);
    EXPECT_EQ(rsrc.virtual_address, 0x4000u);
    EXPECT_EQ(rsrc.raw_size % 0x200, 0u);
    EXPECT_EQ(rsrc.characteristics, kResourceSectionCharacteristics);
    // The file ends exactly where the new section's raw data ends.
    EXPECT_EQ(image.bytes.size(), uint64_t{rsrc.raw_offset} + rsrc.raw_size);
    data_directory directory = image_data_directory(image, directory_resource);
    EXPECT_EQ(directory.rva, rsrc.virtual_address);
    EXPECT_EQ(directory.size, rsrc.virtual_size);
    // Example: an address of 0x4000 with a virtual size of 0x1234 gives 0x5234, rounded up to
    // 0x6000.
    EXPECT_EQ(optional_header_field(image, optional_header::kSizeOfImage, 4),
              align_up(uint64_t{rsrc.virtual_address} + rsrc.virtual_size, 0x1000));

    // Everything up to the old end of the file is the stub's, except the
    // fields the new section needs.
    const size_t changed[][2] = {
        {image.file_header_offset + file_header::kNumberOfSections, 2},
        {image.optional_header_offset + optional_header::kSizeOfImage, 4},
        {image.optional_header_offset + optional_header::kDataDirectories + 8 * directory_resource, 8},
        {image.section_table_offset + 3 * kSectionHeaderSize, kSectionHeaderSize},
    };
    // Only the stub's old length is compared; bytes past it belong to the new section. The changed
    // ranges are the section count, SizeOfImage, the resource directory's address and size, and
    // the fourth section header.
    for (size_t at = 0; at < stub.size(); ++at) {
        bool expected_change = false;
        for (const auto& field : changed) expected_change |= at >= field[0] && at < field[0] + field[1];
        if (!expected_change) {
            // ASSERT stops at the first differing byte.
            ASSERT_EQ(image.bytes[at], stub[at]) << "byte " << at;
        }
    }
}

TEST(image_writer, resources_read_back_with_numbers_language_and_code_page) {
    byte_buffer attached = small_attached_data();
    pe_image image = finished_image(attached);
    std::vector<resource_found> found;
    std::string error;
    ASSERT_TRUE(read_resources(image, &found, &error)) << error;
    ASSERT_EQ(found.size(), 5u);
    // Ascending type order, because the writer sorts and the reader walks the directory in order.
    const uint16_t kTypes[] = {3, 10, 14, 16, 24};
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_FALSE(found[i].type_is_named || found[i].id_is_named);
        EXPECT_EQ(found[i].type, kTypes[i]);
        EXPECT_EQ(found[i].id, kTypes[i] == 10 ? 27u : 1u);
        EXPECT_EQ(found[i].language, 0u);
        EXPECT_EQ(found[i].code_page, 1252u);
    }
    const resource_found* data = find_resource(found, kResourceTypeRawData, kAttachedDataId);
    ASSERT_NE(data, nullptr);
    // The resolved file offset must give back the attached block byte for byte.
    EXPECT_TRUE(std::equal(attached.begin(), attached.end(), image.bytes.begin() + data->file_offset));
    EXPECT_EQ(data->size, attached.size());
}

TEST(image_writer, attaching_replaces_only_the_attached_data) {
    byte_buffer first = small_attached_data("first");
    byte_buffer second = small_attached_data("the second, longer application");
    pe_image image = finished_image(first);
    std::string error;
    ASSERT_TRUE(replace_attached_data(&image, second, &error)) << error;
    // The same bytes as an image written with the second payload from the start.
    EXPECT_EQ(image.bytes, finished_image(second).bytes);
    ASSERT_TRUE(replace_attached_data(&image, first, &error)) << error;
    EXPECT_EQ(image.bytes, finished_image(first).bytes);
}

TEST(image_writer, refuses_images_it_would_damage) {
    const struct {
        const char* what;
        void (*spoil)(byte_buffer*);
        const char* message;
    } cases[] = {
        {"bytes behind the last section", [](byte_buffer* b) { b->push_back(1); }, "behind its last section"},
        {"a signature",
         [](byte_buffer* b) { put_le(b, 0x84 + 20 + optional_header::kDataDirectories + 8 * 4 + 4, 0x100, 4); },
         "signed"},
        {"32-bit image", [](byte_buffer* b) { put_le(b, 0x84 + 20, 0x10B, 2); }, "not a 64-bit"},
        {"not an image", [](byte_buffer* b) { (*b)[0] = 'Z'; }, "no MZ header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        byte_buffer stub = synthetic_stub();
        c.spoil(&stub);
        pe_image image;
        std::string error;
        std::vector<resource> resources;
        ASSERT_TRUE(make_image_resources(default_image_inputs(), small_attached_data(), &resources, &error));
        // Short-circuits, so the case passes whether parsing or writing refuses, provided the
        // message matches.
        bool written = parse_pe_image(stub, &image, &error) && write_resources(&image, resources, &error);
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(image_writer, attaching_needs_a_finished_image) {
    // A bare stub has no attached data, so replacing it is refused.
    pe_image image = parsed(synthetic_stub());
    std::string error;
    EXPECT_FALSE(replace_attached_data(&image, small_attached_data(), &error));
    EXPECT_NE(error.find("not a finished image"), std::string::npos) << error;
}

}  // namespace
