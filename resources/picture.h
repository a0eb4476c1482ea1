// Pictures for the icon: 8-bit RGBA, straight (not premultiplied) alpha,
// rows top first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/byte_buffer.h"

struct rgba_picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgba;  // width * height * 4 bytes
};

// Decodes a PNG file's bytes (any colour type and depth).
bool decode_png_picture(const byte_buffer& png, rgba_picture* picture, std::string* error);

// Fits `source` into width x height, keeping its proportions and centring it
// on a transparent background; each target pixel averages the source area it
// covers. A picture of exactly that size comes back unchanged.
rgba_picture fit_picture(const rgba_picture& source, uint32_t width, uint32_t height);

// Our own picture, drawn in code: a dark candle with a lit wick.
rgba_picture default_picture(uint32_t width, uint32_t height);
