// The icon the shell shows: one image, 175 x 256 pixels of 32-bit BGRA with
// its 1-bit mask, stored as a bare DIB (resource 3/1) and named by an icon
// group with one entry (resource 14/1).
#pragma once

#include <cstdint>

#include "tools/byte_buffer.h"
#include "tools/check_report.h"
#include "resources/picture.h"

constexpr uint32_t kIconWidth = 175;
constexpr uint32_t kIconHeight = 256;
constexpr uint16_t kIconId = 1;
constexpr size_t kIconInfoHeaderSize = 40;
constexpr size_t kIconColourBytes = kIconWidth * kIconHeight * 4;        // 179,200
constexpr size_t kIconMaskRowBytes = (kIconWidth + 31) / 32 * 4;         // 24
constexpr size_t kIconMaskBytes = kIconMaskRowBytes * kIconHeight;       // 6,144
constexpr size_t kIconImageSize = kIconInfoHeaderSize + kIconColourBytes + kIconMaskBytes;  // 185,384
constexpr size_t kIconGroupSize = 20;

// The icon image from a picture of exactly kIconWidth x kIconHeight.
byte_buffer build_icon_image(const rgba_picture& picture);
byte_buffer build_icon_group();

void check_icon_image(const byte_buffer& image, check_report* report);
void check_icon_group(const byte_buffer& group, check_report* report);
