/*
 * Builds a resource section's bytes from numbered resources, and reads a resource directory back
 * out of an image. The writer sorts the resources and groups them into a type → id → language
 * tree. It sizes every directory table first, so each entry can hold the offset of a table written
 * after it, then writes the tables level by level, one 16-byte data entry per resource, and the
 * data. directory_walk follows the same three levels, checking every table and data entry against
 * the raw data and capping the entries read; find_resource then picks a numbered resource from
 * what it collected.
 */
#include "tools/resource_section.h"

#include <algorithm>
#include <map>

static constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
static constexpr uint32_t kNameFlag = 0x80000000u;
static constexpr size_t kDirectoryHeaderSize = 16;
static constexpr size_t kDirectoryEntrySize = 8;
static constexpr size_t kDataEntrySize = 16;
static constexpr size_t kDataAlignment = 8;
// Cap on the sum of entry counts over every table read in one walk, not on a single table.
static constexpr uint64_t kMostEntries = 65536;

// Writes a 16-byte table header; the named-entry count stays zero because the writer only emits
// numbered entries, and id_entries is stored in 16 bits.
static void append_directory_header(byte_buffer* out, size_t id_entries) {
    append_u32(out, 0);  // characteristics
    append_u32(out, 0);  // time stamp: zero, so that the same inputs give the same bytes
    append_u16(out, 0);  // major version
    append_u16(out, 0);  // minor version
    append_u16(out, 0);  // named entries
    append_u16(out, id_entries);
}

byte_buffer build_resource_section(std::vector<resource> resources, uint32_t section_rva) {
    // Same order as the std::map below, so each id's index list is ascending in language, and the
    // data entries follow a depth-first walk of the tree. Equal keys are not merged: each gets its
    // own language entry.
    std::sort(resources.begin(), resources.end(), [](const resource& a, const resource& b) {
        if (a.type != b.type) return a.type < b.type;
        if (a.id != b.id) return a.id < b.id;
        return a.language < b.language;
    });
    // type -> id -> indices into `resources`, in ascending order as lookups expect.
    std::map<uint16_t, std::map<uint16_t, std::vector<size_t>>> tree;
    for (size_t i = 0; i < resources.size(); ++i) tree[resources[i].type][resources[i].id].push_back(i);

    // Sizes first: all directory tables, then the data entries, then the data.
    size_t tables_size = kDirectoryHeaderSize + tree.size() * kDirectoryEntrySize;
    // Each table is 16 header bytes plus 8 per entry. Example: two types with one id and one
    // language each give 16+2*8=32 for the root, 2*24 for the id tables and 2*24 for the language
    // tables, 128 in all.
    for (const auto& type : tree) {
        tables_size += kDirectoryHeaderSize + type.second.size() * kDirectoryEntrySize;
        for (const auto& id : type.second) tables_size += kDirectoryHeaderSize + id.second.size() * kDirectoryEntrySize;
    }
    // Every table is 16 + 8n bytes, so this offset is already a multiple of 8.
    size_t data_entries_offset = tables_size;
    // Continuing the example: two data entries end at 128+32=160, which align_up leaves at 160.
    size_t data_offset = align_up(data_entries_offset + resources.size() * kDataEntrySize, kDataAlignment);

    byte_buffer out;
    // Root: one entry per type, pointing at the type's table.
    size_t next_table = kDirectoryHeaderSize + tree.size() * kDirectoryEntrySize;
    append_directory_header(&out, tree.size());
    for (const auto& type : tree) {
        append_u32(&out, type.first);
        // The high bit marks a subdirectory; a 16-bit type number leaves the name's high bit
        // clear, so the entry reads back as numbered.
        append_u32(&out, kSubdirectoryFlag | next_table);
        next_table += kDirectoryHeaderSize + type.second.size() * kDirectoryEntrySize;
    }
    // Name level: one entry per id, pointing at its language table.
    for (const auto& type : tree) {
        append_directory_header(&out, type.second.size());
        for (const auto& id : type.second) {
            append_u32(&out, id.first);
            append_u32(&out, kSubdirectoryFlag | next_table);
            next_table += kDirectoryHeaderSize + id.second.size() * kDirectoryEntrySize;
        }
    }
    // Language level: one entry per language, pointing at its data entry.
    for (const auto& type : tree) {
        for (const auto& id : type.second) {
            append_directory_header(&out, id.second.size());
            for (size_t index : id.second) {
                append_u32(&out, resources[index].language);
                // No subdirectory flag here: the target is the data entry of resource `index`,
                // whose position in the sorted list is also its data entry's position.
                append_u32(&out, data_entries_offset + index * kDataEntrySize);
            }
        }
    }
    // Data entries, in the sorted order of `resources`; data in the same order.
    size_t at = data_offset;
    for (const resource& r : resources) {
        // Data entries hold addresses: section_rva plus the data's offset. Example: a section at
        // 0x4000 with data at 160 gives 0x40A0; 5 bytes of data put the next block at
        // align_up(165, 8) = 168.
        append_u32(&out, section_rva + at);
        append_u32(&out, r.data.size());
        append_u32(&out, r.code_page);
        append_u32(&out, 0);
        // Must advance exactly as pad_to does below, or the stored addresses drift from where the
        // data lands.
        at = align_up(at + r.data.size(), kDataAlignment);
    }
    for (const resource& r : resources) {
        // pad_to rounds the buffer's length up to 8 before each block, so the first lands at
        // data_offset and the rest where `at` predicted.
        pad_to(&out, kDataAlignment);
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

namespace {

// Reads directory tables inside the resource section, whose offsets are
// relative to its start.
struct directory_walk {
    const pe_image& image;
    size_t section_offset;   // file offset of the section's raw data
    uint32_t section_size;   // bytes of raw data
    uint32_t section_rva;
    std::vector<resource_found>* found;
    std::string* error;
    // Running total across every read_table call of one walk.
    uint64_t entries_seen = 0;

    struct entry {
        uint32_t name;
        uint32_t target;
    };

    // Fills `entries` with the table at `offset`; named and id entries are counted together, so
    // both kinds are read in table order.
    bool read_table(uint32_t offset, std::vector<entry>* entries) {
        if (!range_fits(section_size, offset, kDirectoryHeaderSize)) return fail("directory table outside the section");
        const unsigned char* at = &image.bytes[section_offset + offset];
        // Summed in 64 bits, so two 16-bit maxima (131070) cannot wrap, nor can count * 8 below.
        uint64_t count = uint64_t{le16(at + 12)} + le16(at + 14);
        if (!range_fits(section_size, offset + kDirectoryHeaderSize, count * kDirectoryEntrySize)) {
            return fail("directory entries run past the section");
        }
        // Tables may share entries; a bound keeps a crafted tree from running long.
        entries_seen += count;
        if (entries_seen > kMostEntries) return fail("more directory entries than any image needs");
        entries->clear();
        for (uint64_t i = 0; i < count; ++i) {
            const unsigned char* e = at + kDirectoryHeaderSize + i * kDirectoryEntrySize;
            entries->push_back({le32(e), le32(e + 4)});
        }
        return true;
    }

    bool fail(const std::string& what) {
        *error = "damaged resources: " + what;
        return false;
    }

    // Depth-first over type, name and language tables; resources are appended in directory order,
    // and the first failure stops the walk with `found` holding only what was read before it.
    bool walk() {
        std::vector<entry> types, ids, languages;
        if (!read_table(0, &types)) return false;
        for (const entry& type : types) {
            // Type and name entries must carry the subdirectory bit; clearing it leaves the
            // table's offset.
            if (!(type.target & kSubdirectoryFlag)) return fail("type entry without a table");
            if (!read_table(type.target & ~kSubdirectoryFlag, &ids)) return false;
            for (const entry& id : ids) {
                if (!(id.target & kSubdirectoryFlag)) return fail("name entry without a table");
                if (!read_table(id.target & ~kSubdirectoryFlag, &languages)) return false;
                for (const entry& language : languages) {
                    // A language entry must point at a data entry, not a further table.
                    if (language.target & kSubdirectoryFlag) return fail("language entry points at a table");
                    if (!read_data_entry(type, id, language)) return false;
                }
            }
        }
        return true;
    }

    // Turns one language entry and its parents into a resource_found, after checking that the
    // 16-byte data entry and the data it names both lie in bounds.
    bool read_data_entry(const entry& type, const entry& id, const entry& language) {
        if (!range_fits(section_size, language.target, kDataEntrySize)) return fail("data entry outside the section");
        const unsigned char* at = &image.bytes[section_offset + language.target];
        resource_found r;
        r.type_is_named = (type.name & kNameFlag) != 0;
        r.id_is_named = (id.name & kNameFlag) != 0;
        // Clearing the name bit leaves the number or, for a named entry, the name's offset; the
        // language is kept whole.
        r.type = type.name & ~kNameFlag;
        r.id = id.name & ~kNameFlag;
        r.language = language.name;
        r.data_rva = le32(at);
        r.size = le32(at + 4);
        r.code_page = le32(at + 8);
        // data_rva is an image address, not a section offset, so it goes through the section
        // table, together with the size, to a file offset.
        if (!rva_to_file_offset(image, r.data_rva, r.size, &r.file_offset)) {
            return fail("data of resource " + std::to_string(r.type) + "/" + std::to_string(r.id) +
                        " lie outside the image's raw data");
        }
        found->push_back(r);
        return true;
    }
};

}  // namespace

bool read_resources(const pe_image& image, std::vector<resource_found>* found, std::string* error) {
    // Cleared first, so after any return it holds only this image's resources.
    found->clear();
    data_directory directory = image_data_directory(image, directory_resource);
    // Both fields zero means the image has no resources: success with an empty list.
    if (directory.rva == 0 && directory.size == 0) return true;
    int index = section_containing(image, directory.rva);
    if (index < 0) {
        *error = "damaged resources: resource directory outside every section";
        return false;
    }
    const pe_section& section = image.sections[index];
    // The directory's offset within its section; it must start inside the raw data.
    uint32_t inside = directory.rva - section.virtual_address;
    if (inside >= section.raw_size) {
        *error = "damaged resources: resource directory outside the section's raw data";
        return false;
    }
    // The walk's "section" begins at the directory itself. Example: a directory at 0x4010 in a
    // section at 0x4000 with raw offset 0x3000 and raw size 0x400 gives offset 0x3010 and 0x3F0
    // bytes.
    directory_walk walk{image, section.raw_offset + inside, section.raw_size - inside, directory.rva, found, error};
    return walk.walk();
}

// Linear search returning the first numbered match; named entries never match. The pointer refers
// into `found` and is valid only while that vector is not resized.
const resource_found* find_resource(const std::vector<resource_found>& found, uint16_t type, uint16_t id) {
    for (const resource_found& r : found) {
        if (!r.type_is_named && !r.id_is_named && r.type == type && r.id == id) return &r;
    }
    return nullptr;
}
