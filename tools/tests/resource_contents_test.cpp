// The contents of the manifest, version block and icon, byte by byte where
// the platform reads them so.
#include <gtest/gtest.h>

#include "image_test_support.h"
#include "resources/icon.h"
#include "resources/manifest.h"
#include "resources/picture.h"
#include "tools/text_encoding.h"
#include "resources/version_block.h"

#include <png.h>

namespace {

// The manifest must be exactly 1265 bytes on one line with no XML declaration and must begin with
// the namespaced assembly element. It must hold the three strings the test calls vista, seven and
// ten in that order, and contain the long-path and execution-level elements verbatim.
TEST(manifest, is_one_line_of_1265_bytes_with_prefixed_elements) {
    std::string manifest = application_manifest();
    EXPECT_EQ(manifest.size(), 1265u);
    EXPECT_EQ(manifest.rfind("<ns0:assembly xmlns:ns0=\"urn:schemas-microsoft-com:asm.v1\" xmlns:ns1=", 0), 0u);
    EXPECT_EQ(manifest.find('\n'), std::string::npos);
    EXPECT_EQ(manifest.find("<?xml"), std::string::npos);
    EXPECT_EQ(manifest.back(), '>');
    size_t vista = manifest.find("e2011457"), seven = manifest.find("35138b9a"), ten = manifest.find("8e0f7a12");
    EXPECT_LT(vista, seven);
    EXPECT_LT(seven, ten);
    EXPECT_NE(manifest.find("<ns3:longPathAware>true</ns3:longPathAware>"), std::string::npos);
    EXPECT_NE(manifest.find("<ns2:requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\" />"),
              std::string::npos);
}

// Builds the version block from the default input strings, recording any failure instead of
// stopping.
byte_buffer default_version_block() {
    byte_buffer block;
    std::string error;
    EXPECT_TRUE(build_version_block(default_image_inputs().strings, &block, &error)) << error;
    return block;
}

// Returns the byte offset of the key's UTF-16 bytes as append_utf16 writes them, or block.size()
// when they are absent. The key is widened byte by byte, so it must be ASCII.
size_t key_offset(const byte_buffer& block, const std::string& key) {
    byte_buffer pattern;
    append_utf16(&pattern, ascii_to_utf16(key));
    return std::search(block.begin(), block.end(), pattern.begin(), pattern.end()) - block.begin();
}

TEST(version_block, default_inputs_give_816_bytes_that_check_clean) {
    byte_buffer block = default_version_block();
    EXPECT_EQ(block.size(), 816u);
    check_report report;
    check_version_block(block, default_expectations(), &report);
    EXPECT_TRUE(report.all_hold()) << report.first_failure()->setting;
}

TEST(version_block, string_value_lengths_count_bytes_with_the_terminator) {
    byte_buffer block = default_version_block();
    const struct {
        const char* key;
        uint16_t value_length;
    } cases[] = {{"CompanyName", 22}, {"ProductName", 20}, {"ProductVersion", 16}, {"OriginalFilename", 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each node starts with three 16-bit fields (length, value length and type), so its key
        // begins 6 bytes in, and nodes sit on 4-byte boundaries. A value length of 22 bytes means
        // 11 units: 10 characters and the terminator.
        size_t node = key_offset(block, c.key) - 6;
        EXPECT_EQ(node % 4, 0u);
        EXPECT_EQ(le16(&block[node + 2]), c.value_length);
        EXPECT_EQ(le16(&block[node + 4]), 1);  // text
    }
    // The root key "VS_VERSION_INFO" with its terminator is 32 bytes. Starting at node offset 6 it
    // ends at 38, which is padded to 40, so the value lies 34 bytes past the key.
    size_t fixed = key_offset(block, "VS_VERSION_INFO") + 34;
    EXPECT_EQ(le32(&block[fixed]), 0xFEEF04BDu);
    EXPECT_EQ(le32(&block[fixed + 4]), 0u);            // structure version
    EXPECT_EQ(le32(&block[fixed + 8]), 0x00010001u);   // 1.1
    EXPECT_EQ(le32(&block[fixed + 12]), 0u);           // .0.0
}

TEST(version_block, fixed_information_past_a_text_root_is_refused_unread) {
    // A text root keeps its 52-byte value length, but the block ends right
    // behind the key: the fixed information must not be read.
    byte_buffer block = default_version_block();
    size_t value = key_offset(block, "VS_VERSION_INFO") + 32;  // key and terminator, aligned
    block.resize(value);
    // The length at offset 0 is rewritten to the shortened size, so that only the type and the
    // cut-off fixed information fail.
    put_le(&block, 0, block.size(), 2);  // root length
    put_le(&block, 4, 1, 2);             // type: text
    check_report report;
    check_version_block(block, default_expectations(), &report);
    std::vector<std::string> failing;
    for (const check_line& line : report.lines) {
        if (!line.holds) failing.push_back(line.setting);
    }
    // The report must list exactly these two failing settings, in this order, and no others.
    EXPECT_EQ(failing, (std::vector<std::string>{"version block: root node type",
                                                 "version block: fixed information"}));
}

// Up to four dot-separated parts, each at most 65535, are accepted, with missing parts filled with
// zeros. Empty parts, a fifth part, letters and an empty text are refused.
TEST(version_block, version_numbers_parse_into_four_parts) {
    const struct {
        const char* text;
        bool valid;
        const char* four_parts;
    } cases[] = {
        {"1.1.0", true, "1.1.0.0"}, {"7", true, "7.0.0.0"}, {"1.2.3.4", true, "1.2.3.4"},
        {"65535.0.0.1", true, "65535.0.0.1"}, {"65536", false, ""}, {"1.2.3.4.5", false, ""},
        {"1..2", false, ""}, {"1.", false, ""}, {"", false, ""}, {"v1", false, ""}, {"1.2-beta", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        version_numbers numbers;
        ASSERT_EQ(parse_version_numbers(c.text, &numbers), c.valid);
        if (c.valid) {
            EXPECT_EQ(version_text(numbers), c.four_parts);
        }
    }
}

// Fills a width-by-height picture with one RGBA colour, four bytes per pixel.
rgba_picture solid_picture(uint32_t width, uint32_t height, const unsigned char rgba[4]) {
    rgba_picture picture;
    picture.width = width;
    picture.height = height;
    for (uint32_t i = 0; i < width * height; ++i) picture.rgba.insert(picture.rgba.end(), rgba, rgba + 4);
    return picture;
}

TEST(icon, image_is_bottom_up_bgra_with_a_mask_of_the_transparent_pixels) {
    const unsigned char red[4] = {255, 0, 0, 255};
    rgba_picture picture = solid_picture(kIconWidth, kIconHeight, red);
    unsigned char* top_left = &picture.rgba[0];
    top_left[0] = 0, top_left[1] = 0, top_left[2] = 255, top_left[3] = 0;  // transparent blue
    byte_buffer image = build_icon_image(picture);
    ASSERT_EQ(image.size(), 185384u);
    check_report report;
    check_icon_image(image, &report);
    EXPECT_TRUE(report.all_hold());
    // The top row is stored last; its first pixel is blue-green-red-alpha.
    size_t top_row = kIconInfoHeaderSize + (kIconHeight - 1) * kIconWidth * 4;
    // In BGRA, byte 0 is blue and byte 2 red, so the transparent blue pixel shows 255 and then 0,
    // with alpha 0.
    EXPECT_EQ(image[top_row + 0], 255);
    EXPECT_EQ(image[top_row + 2], 0);
    EXPECT_EQ(image[top_row + 3], 0);
    EXPECT_EQ(image[kIconInfoHeaderSize + 2], 255);  // bottom-left: red
    // The mask follows the colour data, also bottom row first. The top bit, 0x80, stands for a
    // row's first pixel, so the transparent top-left pixel sets it while the opaque bottom row's
    // first byte stays 0.
    size_t mask = kIconInfoHeaderSize + kIconColourBytes;
    EXPECT_EQ(image[mask + (kIconHeight - 1) * kIconMaskRowBytes], 0x80);  // top-left bit set
    EXPECT_EQ(image[mask], 0x00);
}

TEST(icon, group_names_the_one_image) {
    byte_buffer group = build_icon_group();
    const unsigned char expected[20] = {0, 0, 1, 0, 1, 0, 175, 0, 0, 0, 1, 0, 32, 0, 0x28, 0xD4, 0x02, 0, 1, 0};
    EXPECT_EQ(group, byte_buffer(expected, expected + 20));
}

// A square picture must gain clear bands above and below, and a tall narrow one bands at the
// sides. The two pictures sharing one proportion must fill the icon edge to edge. In every case
// the centre keeps its green and full alpha.
TEST(icon, pictures_are_fitted_keeping_their_proportions) {
    const unsigned char green[4] = {0, 200, 0, 255};
    const struct {
        uint32_t width, height;
        bool margins_left_right, margins_top_bottom;
    } cases[] = {
        {175, 256, false, false}, {350, 512, false, false}, {64, 64, false, true}, {40, 400, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        rgba_picture fitted = fit_picture(solid_picture(c.width, c.height, green), kIconWidth, kIconHeight);
        ASSERT_EQ(fitted.rgba.size(), size_t{kIconWidth} * kIconHeight * 4);
        // Pixels are stored row by row from the top, four bytes each with alpha last.
        auto alpha = [&](uint32_t x, uint32_t y) { return fitted.rgba[(size_t{y} * kIconWidth + x) * 4 + 3]; };
        EXPECT_EQ(alpha(kIconWidth / 2, kIconHeight / 2), 255);
        EXPECT_EQ(fitted.rgba[(size_t{kIconHeight / 2} * kIconWidth + kIconWidth / 2) * 4 + 1], 200);
        EXPECT_EQ(alpha(0, kIconHeight / 2) == 0, c.margins_left_right);
        EXPECT_EQ(alpha(kIconWidth / 2, 0) == 0, c.margins_top_bottom);
    }
}

TEST(icon, png_pictures_decode_to_rgba) {
    // A 2x1 picture written by libpng: one opaque red pixel, one clear one.
    const unsigned char pixels[8] = {255, 0, 0, 255, 0, 0, 0, 0};
    // libpng's simplified API requires a zeroed png_image with its version set before use.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A first call with no buffer only reports the size needed, and the second writes into a
    // buffer of that size. A row stride of 0 lets libpng derive the stride from the width.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    byte_buffer png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, nullptr));
    rgba_picture picture;
    std::string error;
    ASSERT_TRUE(decode_png_picture(png, &picture, &error)) << error;
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.rgba, byte_buffer(pixels, pixels + 8));

    // Half a PNG and three bytes that are no PNG at all must both be refused, and the last error
    // must mention PNG.
    png.resize(png.size() / 2);
    EXPECT_FALSE(decode_png_picture(png, &picture, &error));
    EXPECT_FALSE(decode_png_picture(byte_buffer{'n', 'o', 't'}, &picture, &error));
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;
}

TEST(icon, default_picture_has_shape_and_transparent_corners) {
    // The default drawing must leave opposite corners clear and fill the body three quarters of
    // the way down the centre line.
    rgba_picture picture = default_picture(kIconWidth, kIconHeight);
    auto alpha = [&](uint32_t x, uint32_t y) { return picture.rgba[(size_t{y} * kIconWidth + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(kIconWidth - 1, kIconHeight - 1), 0);
    EXPECT_EQ(alpha(kIconWidth / 2, kIconHeight * 3 / 4), 255);  // the body
}

}  // namespace
