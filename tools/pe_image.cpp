/*
 * Parses a PE32+ image's headers and section table into pe_image and keeps the file offsets of
 * each header, so later reads and writes index the same byte buffer. parse_pe_image must run
 * first, because every other function relies on the offsets and sections it fills.
 * remove_resource_section and append_resource_section keep the section table, NumberOfSections,
 * the resource data directory and SizeOfImage in step with `sections` and the file length. Both
 * refuse an image with bytes past its last raw data. next_section_rva and raw_data_end give the
 * virtual and file ends that an appended section starts from.
 */
#include "tools/pe_image.h"

#include <algorithm>

// The MZ header holds the 32-bit file offset of the PE signature here.
static constexpr size_t kNewHeaderOffsetField = 0x3C;  // e_lfanew

// The buffer is moved into `image`, which owns it afterwards; on failure `sections` may hold the
// entries parsed so far.
bool parse_pe_image(byte_buffer bytes, pe_image* image, std::string* error) {
    image->bytes = std::move(bytes);
    const byte_buffer& b = image->bytes;
    image->sections.clear();
    // 0x40 bytes reach past the e_lfanew field at 0x3C–0x3F.
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') {
        *error = "not an executable image (no MZ header)";
        return false;
    }
    uint64_t pe_offset = le32(&b[kNewHeaderOffsetField]);
    // The range covers the 4-byte signature and the 20-byte file header, so the two le16 reads
    // below stay inside the buffer.
    if (!range_fits(b.size(), pe_offset, 4 + file_header::kSize) ||
        b[pe_offset] != 'P' || b[pe_offset + 1] != 'E' || b[pe_offset + 2] != 0 || b[pe_offset + 3] != 0) {
        *error = "not a PE image (no PE signature)";
        return false;
    }
    image->file_header_offset = pe_offset + 4;
    uint16_t optional_size = le16(&b[image->file_header_offset + file_header::kSizeOfOptionalHeader]);
    uint16_t section_count = le16(&b[image->file_header_offset + file_header::kNumberOfSections]);
    image->optional_header_offset = image->file_header_offset + file_header::kSize;
    // 112 + 8 × 16 = 240: the optional header must hold all 16 directories for
    // image_data_directory to read any of them.
    size_t directories_end = optional_header::kDataDirectories + 8 * kDataDirectoryCount;
    if (optional_size < directories_end || !range_fits(b.size(), image->optional_header_offset, optional_size)) {
        *error = "optional header too short or cut off";
        return false;
    }
    if (le16(&b[image->optional_header_offset]) != kPe32PlusMagic) {
        *error = "not a 64-bit (PE32+) image";
        return false;
    }
    if (le32(&b[image->optional_header_offset + optional_header::kNumberOfRvaAndSizes]) < kDataDirectoryCount) {
        *error = "image has fewer than 16 data directories";
        return false;
    }
    // The table follows the optional header at its declared size, not at directories_end, so
    // longer optional headers still parse.
    image->section_table_offset = image->optional_header_offset + optional_size;
    if (!range_fits(b.size(), image->section_table_offset, uint64_t{section_count} * kSectionHeaderSize)) {
        *error = "section table runs past the end of the file";
        return false;
    }
    for (uint16_t i = 0; i < section_count; ++i) {
        const unsigned char* at = &b[image->section_table_offset + i * kSectionHeaderSize];
        pe_section section;
        // Names take up to 8 bytes with zero padding; a full 8-byte name has no terminator, so the
        // loop also stops at 8.
        for (size_t k = 0; k < 8 && at[k] != 0; ++k) section.name.push_back(static_cast<char>(at[k]));
        section.virtual_size = le32(at + 8);
        section.virtual_address = le32(at + 12);
        section.raw_size = le32(at + 16);
        section.raw_offset = le32(at + 20);
        section.characteristics = le32(at + 36);
        // Sections without raw data skip this check; every other section's raw data lies wholly in
        // the file, which rva_to_file_offset relies on.
        if (section.raw_size != 0 && !range_fits(b.size(), section.raw_offset, section.raw_size)) {
            *error = "raw data of section " + section.name + " runs past the end of the file";
            return false;
        }
        image->sections.push_back(section);
    }
    return true;
}

uint64_t file_header_field(const pe_image& image, size_t offset, int width) {
    uint64_t value = 0;
    read_le(image.bytes, image.file_header_offset + offset, width, &value);
    return value;
}

uint64_t optional_header_field(const pe_image& image, size_t offset, int width) {
    uint64_t value = 0;
    read_le(image.bytes, image.optional_header_offset + offset, width, &value);
    return value;
}

data_directory image_data_directory(const pe_image& image, int index) {
    // Each directory is an RVA then a size, 8 bytes per entry: resources (index 2) sit at 128 and
    // 132.
    size_t offset = optional_header::kDataDirectories + 8 * index;
    return {static_cast<uint32_t>(optional_header_field(image, offset, 4)),
            static_cast<uint32_t>(optional_header_field(image, offset + 4, 4))};
}

static uint32_t section_span(const pe_section& section) {
    // The larger of the two sizes, so raw data longer than VirtualSize still claims its addresses.
    return std::max(section.virtual_size, section.raw_size);
}

int section_containing(const pe_image& image, uint32_t rva) {
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const pe_section& section = image.sections[i];
        // The >= test comes first so the unsigned subtraction cannot wrap; the first match in
        // table order wins.
        if (rva >= section.virtual_address && rva - section.virtual_address < section_span(section)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool rva_to_file_offset(const pe_image& image, uint32_t rva, uint32_t size, size_t* offset) {
    int index = section_containing(image, rva);
    if (index < 0) return false;
    const pe_section& section = image.sections[index];
    uint32_t inside = rva - section.virtual_address;
    // Bounded by raw_size, not the span, so bytes in a section's zero-filled tail give false:
    // raw_size 0x200, inside 0x1F0 and size 0x20 fail.
    if (!range_fits(section.raw_size, inside, size)) return false;
    *offset = section.raw_offset + inside;
    return true;
}

// The file end of the headers and all raw data; the edit functions refuse images with bytes beyond
// it.
static uint64_t raw_data_end(const pe_image& image) {
    uint64_t end = optional_header_field(image, optional_header::kSizeOfHeaders, 4);
    for (const pe_section& section : image.sections) {
        if (section.raw_size != 0) end = std::max<uint64_t>(end, uint64_t{section.raw_offset} + section.raw_size);
    }
    return end;
}

uint32_t next_section_rva(const pe_image& image) {
    uint64_t alignment = optional_header_field(image, optional_header::kSectionAlignment, 4);
    uint64_t end = optional_header_field(image, optional_header::kSizeOfHeaders, 4);
    for (const pe_section& section : image.sections) {
        end = std::max<uint64_t>(end, uint64_t{section.virtual_address} + section_span(section));
    }
    // Example: SizeOfHeaders 0x400, last section at 0x3000 spanning 0x1234, alignment 0x1000: end
    // 0x4234 rounds to 0x5000. A zero alignment counts as 1.
    return static_cast<uint32_t>(align_up(end, alignment == 0 ? 1 : alignment));
}

static void set_resource_directory(pe_image* image, uint32_t rva, uint32_t size) {
    size_t at = image->optional_header_offset + optional_header::kDataDirectories + 8 * directory_resource;
    put_le(&image->bytes, at, rva, 4);
    put_le(&image->bytes, at + 4, size, 4);
}

// SizeOfImage covers every section, rounded up to the section alignment.
static void set_size_of_image(pe_image* image) {
    // SizeOfImage is taken from next_section_rva, so it must run after `sections` is updated.
    put_le(&image->bytes, image->optional_header_offset + optional_header::kSizeOfImage, next_section_rva(*image), 4);
}

bool remove_resource_section(pe_image* image, std::string* error) {
    data_directory resources = image_data_directory(*image, directory_resource);
    // With no resources there is nothing to drop, and this counts as success.
    if (resources.rva == 0 && resources.size == 0) return true;
    int index = section_containing(*image, resources.rva);
    if (index < 0) {
        *error = "resource data directory points outside every section";
        return false;
    }
    const pe_section& section = image->sections[index];
    // No other section may lie above it in memory or, when it has raw data, in the file; otherwise
    // truncating the file would cut other data.
    for (const pe_section& other : image->sections) {
        if (&other == &section) continue;
        if (other.virtual_address > section.virtual_address ||
            (other.raw_size != 0 && other.raw_offset > section.raw_offset)) {
            *error = "resources lie in section " + section.name + ", which is not the last one";
            return false;
        }
    }
    // The resize below would otherwise discard those trailing bytes.
    if (raw_data_end(*image) < image->bytes.size()) {
        *error = "image carries data behind its last section, which would be lost";
        return false;
    }
    // File offset of the dropped section's header.
    size_t last_header = image->section_table_offset + index * kSectionHeaderSize;
    size_t table_end = image->section_table_offset + image->sections.size() * kSectionHeaderSize;
    // The section may sit anywhere in the table; the later headers move up.
    std::copy(image->bytes.begin() + last_header + kSectionHeaderSize, image->bytes.begin() + table_end,
              image->bytes.begin() + last_header);
    // The last slot of the old table is zeroed after the later headers shift up by 40 bytes.
    std::fill(image->bytes.begin() + table_end - kSectionHeaderSize, image->bytes.begin() + table_end, 0);
    image->sections.erase(image->sections.begin() + index);
    put_le(&image->bytes, image->file_header_offset + file_header::kNumberOfSections, image->sections.size(), 2);
    set_resource_directory(image, 0, 0);
    // The dropped section's raw data was last in the file, so cutting at the new raw end removes
    // just that data.
    image->bytes.resize(raw_data_end(*image));
    set_size_of_image(image);
    return true;
}

bool append_resource_section(pe_image* image, const byte_buffer& data, std::string* error) {
    data_directory resources = image_data_directory(*image, directory_resource);
    // An image with resources must go through remove_resource_section first.
    if (resources.rva != 0 || resources.size != 0) {
        *error = "image already has resources";
        return false;
    }
    // Changing the file would invalidate an existing signature.
    if (image_data_directory(*image, directory_certificate).size != 0) {
        *error = "image is signed; sign it after its resources are written";
        return false;
    }
    if (raw_data_end(*image) < image->bytes.size()) {
        *error = "image carries data behind its last section, which would be lost";
        return false;
    }
    uint64_t file_alignment = optional_header_field(*image, optional_header::kFileAlignment, 4);
    uint64_t section_alignment = optional_header_field(*image, optional_header::kSectionAlignment, 4);
    // Raw data aligned to 4096 is also file-aligned only when FileAlignment divides 4096: 512
    // passes, 8192 is refused.
    if (file_alignment == 0 || section_alignment == 0 || kResourceSectionFileAlignment % file_alignment != 0) {
        *error = "image has a file or section alignment the resource section cannot keep";
        return false;
    }
    size_t table_end = image->section_table_offset + image->sections.size() * kSectionHeaderSize;
    // The headers end at SizeOfHeaders or at the first raw data, whichever comes first.
    uint64_t headers_end = optional_header_field(*image, optional_header::kSizeOfHeaders, 4);
    for (const pe_section& section : image->sections) {
        if (section.raw_size != 0) headers_end = std::min<uint64_t>(headers_end, section.raw_offset);
    }
    // The new 40-byte header must fit before that end: a table ending at 0x2B8 reaches 0x2E0,
    // which fits under 0x400.
    if (table_end + kSectionHeaderSize > headers_end) {
        *error = "no room in the headers for another section";
        return false;
    }
    // This cap keeps the 32-bit size fields, including the raw size after rounding up, within
    // range.
    if (data.size() > 0x7FFFF000u) {
        *error = "resources too large for an image";
        return false;
    }
    pe_section section;
    section.name = ".rsrc";
    section.virtual_size = static_cast<uint32_t>(data.size());
    section.virtual_address = next_section_rva(*image);
    // VirtualSize is the exact length, and raw size rounds up to FileAlignment: 5000 bytes at 512
    // give 5120.
    section.raw_size = static_cast<uint32_t>(align_up(data.size(), file_alignment));
    // Example: raw data ending at 0x5A00 puts the section at 0x6000.
    section.raw_offset = static_cast<uint32_t>(align_up(raw_data_end(*image), kResourceSectionFileAlignment));
    section.characteristics = kResourceSectionCharacteristics;

    unsigned char* header = &image->bytes[table_end];
    std::fill(header, header + kSectionHeaderSize, 0);
    // ".rsrc" takes 5 bytes; the rest of the 8-byte name field stays zero from the fill.
    std::copy(section.name.begin(), section.name.end(), header);
    put_le(&image->bytes, table_end + 8, section.virtual_size, 4);
    put_le(&image->bytes, table_end + 12, section.virtual_address, 4);
    put_le(&image->bytes, table_end + 16, section.raw_size, 4);
    put_le(&image->bytes, table_end + 20, section.raw_offset, 4);
    put_le(&image->bytes, table_end + 36, section.characteristics, 4);
    image->sections.push_back(section);
    put_le(&image->bytes, image->file_header_offset + file_header::kNumberOfSections, image->sections.size(), 2);

    // The file ends at raw_data_end (checked above), which is at or below raw_offset, so this only
    // appends zero padding.
    image->bytes.resize(section.raw_offset, 0);
    image->bytes.insert(image->bytes.end(), data.begin(), data.end());
    // Pads the data with zeros to the raw size.
    image->bytes.resize(uint64_t{section.raw_offset} + section.raw_size, 0);
    // The directory records the exact data size, not the padded one.
    set_resource_directory(image, section.virtual_address, section.virtual_size);
    set_size_of_image(image);
    return true;
}
