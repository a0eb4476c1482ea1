#include <png.h>

#include <cstring>

#include "resources/picture.h"

// Pictures larger than this are not icons and would only cost memory.
static constexpr uint32_t kLargestSide = 8192;

bool decode_png_picture(const byte_buffer& png, rgba_picture* picture, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        *error = std::string("not a readable PNG picture: ") + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide) {
        png_image_free(&image);
        *error = "PNG picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                 " pixels; at most " + std::to_string(kLargestSide) + " on each side";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture->width = image.width;
    picture->height = image.height;
    picture->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        *error = std::string("damaged PNG picture: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
