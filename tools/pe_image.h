// A 64-bit Windows executable image held in memory: its headers parsed with
// every read bounds-checked, and the one edit the tool makes to it, putting a
// resource section at its end. Every other header field stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/byte_buffer.h"

// Offsets inside the PE32+ optional header.
namespace optional_header {
constexpr size_t kMagic = 0;
constexpr size_t kSizeOfInitializedData = 8;
constexpr size_t kImageBase = 24;
constexpr size_t kSectionAlignment = 32;
constexpr size_t kFileAlignment = 36;
constexpr size_t kMajorOperatingSystemVersion = 40;
constexpr size_t kMinorOperatingSystemVersion = 42;
constexpr size_t kMajorImageVersion = 44;
constexpr size_t kMinorImageVersion = 46;
constexpr size_t kMajorSubsystemVersion = 48;
constexpr size_t kMinorSubsystemVersion = 50;
constexpr size_t kSizeOfImage = 56;
constexpr size_t kSizeOfHeaders = 60;
constexpr size_t kCheckSum = 64;
constexpr size_t kSubsystem = 68;
constexpr size_t kDllCharacteristics = 70;
constexpr size_t kSizeOfStackReserve = 72;
constexpr size_t kSizeOfStackCommit = 80;
constexpr size_t kSizeOfHeapReserve = 88;
constexpr size_t kSizeOfHeapCommit = 96;
constexpr size_t kNumberOfRvaAndSizes = 108;
constexpr size_t kDataDirectories = 112;
}  // namespace optional_header

// Offsets inside the file header that follows the "PE\0\0" signature.
namespace file_header {
constexpr size_t kMachine = 0;
constexpr size_t kNumberOfSections = 2;
constexpr size_t kPointerToSymbolTable = 8;
constexpr size_t kSizeOfOptionalHeader = 16;
constexpr size_t kCharacteristics = 18;
constexpr size_t kSize = 20;
}  // namespace file_header

enum data_directory_index {
    directory_export = 0,
    directory_import = 1,
    directory_resource = 2,
    directory_exception = 3,
    directory_certificate = 4,
    directory_base_relocation = 5,
    directory_debug = 6,
    directory_architecture = 7,
    directory_global_pointer = 8,
    directory_tls = 9,
    directory_load_config = 10,
    directory_bound_import = 11,
    directory_import_address_table = 12,
    directory_delay_import = 13,
    directory_managed_runtime_header = 14,
    directory_reserved = 15,
};
constexpr int kDataDirectoryCount = 16;

constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr size_t kSectionHeaderSize = 40;
// The resource section starts on a page of the file: Wine 8.0 maps such a
// section lazily, while an unaligned one is read whole at every start.
constexpr uint32_t kResourceSectionFileAlignment = 4096;
// Initialized data, readable: what linkers give .rsrc.
constexpr uint32_t kResourceSectionCharacteristics = 0x40000040;

struct pe_section {
    std::string name;
    uint32_t virtual_size;
    uint32_t virtual_address;
    uint32_t raw_size;
    uint32_t raw_offset;
    uint32_t characteristics;
};

struct data_directory {
    uint32_t rva;
    uint32_t size;
};

struct pe_image {
    byte_buffer bytes;
    size_t file_header_offset;      // behind the "PE\0\0" signature
    size_t optional_header_offset;
    size_t section_table_offset;
    std::vector<pe_section> sections;  // in the order of the section table
};

// Parses the headers of a PE32+ image. On failure `error` tells what is wrong.
bool parse_pe_image(byte_buffer bytes, pe_image* image, std::string* error);

// Header fields, read from the parsed (bounded) header.
uint64_t file_header_field(const pe_image& image, size_t offset, int width);
uint64_t optional_header_field(const pe_image& image, size_t offset, int width);
data_directory image_data_directory(const pe_image& image, int index);

// The file offset of `size` bytes at `rva`, when they lie in one section's raw
// data.
bool rva_to_file_offset(const pe_image& image, uint32_t rva, uint32_t size, size_t* offset);

// The section that holds `rva`, or -1.
int section_containing(const pe_image& image, uint32_t rva);

// Drops the image's resource section so that a new one can take its place.
// It must be the last section, in memory and in the file; an image without
// resources is left as it is.
bool remove_resource_section(pe_image* image, std::string* error);

// The address a section appended now would get.
uint32_t next_section_rva(const pe_image& image);

// Appends `data` as the .rsrc section at next_section_rva(), its raw data at a
// multiple of kResourceSectionFileAlignment, and points the resource data
// directory and SizeOfImage at it. Refuses an image that already has
// resources or carries bytes behind its last section.
bool append_resource_section(pe_image* image, const byte_buffer& data, std::string* error);
