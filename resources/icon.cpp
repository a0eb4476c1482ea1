#include "resources/icon.h"

namespace {

constexpr uint32_t kPixelsPerMetre = 3779;  // 96 dots per inch

struct field {
    const char* name;
    size_t offset;
    int width;
    uint64_t value;
};

// BITMAPINFOHEADER; the height counts colour image and mask together.
const field kInfoHeader[] = {
    {"header size", 0, 4, kIconInfoHeaderSize},
    {"width", 4, 4, kIconWidth},
    {"height", 8, 4, 2 * kIconHeight},
    {"planes", 12, 2, 1},
    {"bits per pixel", 14, 2, 32},
    {"compression", 16, 4, 0},
    {"image size", 20, 4, kIconColourBytes},
    {"horizontal pixels per metre", 24, 4, kPixelsPerMetre},
    {"vertical pixels per metre", 28, 4, kPixelsPerMetre},
    {"colours used", 32, 4, 0},
    {"important colours", 36, 4, 0},
};

// GRPICONDIR with its one GRPICONDIRENTRY; a height of 0 means 256.
const field kGroup[] = {
    {"reserved", 0, 2, 0},
    {"type", 2, 2, 1},
    {"count", 4, 2, 1},
    {"width", 6, 1, kIconWidth},
    {"height", 7, 1, kIconHeight % 256},
    {"colour count", 8, 1, 0},
    {"entry reserved", 9, 1, 0},
    {"planes", 10, 2, 1},
    {"bits per pixel", 12, 2, 32},
    {"image size", 14, 4, kIconImageSize},
    {"icon id", 18, 2, kIconId},
};

byte_buffer from_fields(const field* fields, size_t count, size_t size) {
    byte_buffer out(size, 0);
    for (size_t i = 0; i < count; ++i) put_le(&out, fields[i].offset, fields[i].value, fields[i].width);
    return out;
}

void check_fields(const byte_buffer& bytes, const field* fields, size_t count, const std::string& what,
                  check_report* report) {
    for (size_t i = 0; i < count; ++i) {
        uint64_t found = 0;
        read_le(bytes, fields[i].offset, fields[i].width, &found);
        report->expect_count(what + ": " + fields[i].name, fields[i].value, found);
    }
}

}  // namespace

byte_buffer build_icon_image(const rgba_picture& picture) {
    byte_buffer out = from_fields(kInfoHeader, sizeof kInfoHeader / sizeof kInfoHeader[0], kIconInfoHeaderSize);
    out.reserve(kIconImageSize);
    // Colour image, bottom row first, blue-green-red-alpha.
    for (uint32_t row = 0; row < kIconHeight; ++row) {
        const unsigned char* p = &picture.rgba[size_t{kIconHeight - 1 - row} * kIconWidth * 4];
        for (uint32_t x = 0; x < kIconWidth; ++x, p += 4) {
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    // Mask, bottom row first: a set bit lets the background through, for
    // viewers that ignore alpha.
    for (uint32_t row = 0; row < kIconHeight; ++row) {
        const unsigned char* p = &picture.rgba[size_t{kIconHeight - 1 - row} * kIconWidth * 4];
        byte_buffer bits(kIconMaskRowBytes, 0);
        for (uint32_t x = 0; x < kIconWidth; ++x) {
            if (p[x * 4 + 3] == 0) bits[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

byte_buffer build_icon_group() {
    return from_fields(kGroup, sizeof kGroup / sizeof kGroup[0], kIconGroupSize);
}

void check_icon_image(const byte_buffer& image, check_report* report) {
    report->expect_count("icon image: size", kIconImageSize, image.size());
    check_fields(image, kInfoHeader, sizeof kInfoHeader / sizeof kInfoHeader[0], "icon image", report);
}

void check_icon_group(const byte_buffer& group, check_report* report) {
    report->expect_count("icon group: size", kIconGroupSize, group.size());
    check_fields(group, kGroup, sizeof kGroup / sizeof kGroup[0], "icon group", report);
}
