// The resource section of an image: its three-level directory (type, name,
// language) and data entries, written from a list of resources and read back
// with every offset bounds-checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/byte_buffer.h"
#include "tools/pe_image.h"

constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeRawData = 10;
constexpr uint16_t kResourceTypeGroupIcon = 14;
constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kResourceTypeManifest = 24;
constexpr uint16_t kLanguageNeutral = 0;
constexpr uint32_t kResourceCodePage = 1252;

// One resource identified by numbers only.
struct resource {
    uint16_t type;
    uint16_t id;
    uint16_t language;
    uint32_t code_page;
    byte_buffer data;
};

// The section's bytes for a section that will start at `section_rva`: data
// entries hold addresses, not offsets. Resources are sorted as the directory
// needs; each one's data start on an 8-byte boundary.
byte_buffer build_resource_section(std::vector<resource> resources, uint32_t section_rva);

// One data entry found in an image's resource directory.
struct resource_found {
    bool type_is_named;
    bool id_is_named;
    uint32_t type;      // number, or the offset of the name when named
    uint32_t id;
    uint32_t language;
    uint32_t data_rva;
    uint32_t size;
    uint32_t code_page;
    size_t file_offset;  // of the data, checked to lie in the file
};

// Walks the resource directory of `image`. False, with `error` set, when a
// table, entry or data block lies outside the section or the file.
bool read_resources(const pe_image& image, std::vector<resource_found>* found, std::string* error);

// The resource of a numbered type and id, or null.
const resource_found* find_resource(const std::vector<resource_found>& found, uint16_t type, uint16_t id);
