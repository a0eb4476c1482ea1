// A finished image: the bare launcher with its five resources, the attached
// data as 10/27 among them. Written whole from a stub, or with only the
// attached data replaced.
#pragma once

#include <string>
#include <vector>

#include "tools/byte_buffer.h"
#include "tools/pe_image.h"
#include "tools/resource_section.h"
#include "resources/version_block.h"

constexpr uint16_t kAttachedDataId = 27;
constexpr uint16_t kSingleResourceId = 1;  // manifest, version block, icon and group

struct image_inputs {
    version_strings strings;
    std::string icon_png;  // path of a PNG picture; empty for our own picture
};

bool load_pe_image(const std::string& path, pe_image* image, std::string* error);

// The five resources, all language neutral with code page 1252.
bool make_image_resources(const image_inputs& inputs, byte_buffer attached_data, std::vector<resource>* resources,
                          std::string* error);

// Replaces whatever resources `image` has with `resources`.
bool write_resources(pe_image* image, std::vector<resource> resources, std::string* error);

// Replaces resource 10/27 of a finished image and keeps the other four.
bool replace_attached_data(pe_image* image, byte_buffer attached_data, std::string* error);
