/*
 * Runs a fixed set of checks over a parsed PE image and appends one report line per setting to a
 * shared check_report. check_image calls the header, layout, thread-local storage, import and
 * resource checks in that order, so the report lines, and the first failure, follow that order. No
 * check stops the later ones. A structure that cannot be read becomes a failing line instead of an
 * abort. The resource check goes on into the icon, version, manifest and attached-data contents of
 * each resource it finds.
 */
#include "tools/image_check.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "tools/attached_data_listing.h"
#include "tools/finished_image.h"
#include "resources/icon.h"
#include "resources/manifest.h"
#include "tools/resource_section.h"

namespace {

// One expected header field: width bytes at offset, read from the optional header or, when
// optional_header is false, from the file header, and compared with value.
struct header_setting {
    const char* setting;
    bool optional_header;  // else the file header
    size_t offset;
    int width;
    uint64_t value;
};

// Each row becomes one report line through expect_value, so a mismatch shows both values in
// hexadecimal.
const header_setting kHeaderSettings[] = {
    {"Machine", false, file_header::kMachine, 2, 0x8664},
    {"Characteristics", false, file_header::kCharacteristics, 2, 0x022E},
    {"Magic", true, optional_header::kMagic, 2, kPe32PlusMagic},
    {"Subsystem", true, optional_header::kSubsystem, 2, 2},
    {"MajorSubsystemVersion", true, optional_header::kMajorSubsystemVersion, 2, 5},
    {"MinorSubsystemVersion", true, optional_header::kMinorSubsystemVersion, 2, 2},
    {"MajorOperatingSystemVersion", true, optional_header::kMajorOperatingSystemVersion, 2, 4},
    {"MinorOperatingSystemVersion", true, optional_header::kMinorOperatingSystemVersion, 2, 0},
    {"MajorImageVersion", true, optional_header::kMajorImageVersion, 2, 0},
    {"MinorImageVersion", true, optional_header::kMinorImageVersion, 2, 0},
    {"DllCharacteristics", true, optional_header::kDllCharacteristics, 2, 0x0160},
    {"ImageBase", true, optional_header::kImageBase, 8, 0x140000000},
    {"SectionAlignment", true, optional_header::kSectionAlignment, 4, 0x1000},
    {"FileAlignment", true, optional_header::kFileAlignment, 4, 0x200},
    {"SizeOfStackReserve", true, optional_header::kSizeOfStackReserve, 8, 0x200000},
    {"SizeOfStackCommit", true, optional_header::kSizeOfStackCommit, 8, 0x1000},
    {"SizeOfHeapReserve", true, optional_header::kSizeOfHeapReserve, 8, 0x100000},
    {"SizeOfHeapCommit", true, optional_header::kSizeOfHeapCommit, 8, 0x1000},
};

// present true requires both the RVA and the size to be nonzero; present false requires both to be
// zero.
const struct {
    const char* name;
    int index;
    bool present;
} kDirectories[] = {
    {"export", directory_export, false},
    {"import", directory_import, true},
    {"resource", directory_resource, true},
    {"exception", directory_exception, true},
    {"certificate", directory_certificate, false},
    {"base relocation", directory_base_relocation, true},
    {"debug", directory_debug, false},
    {"thread-local storage", directory_tls, true},
    {"load configuration", directory_load_config, false},
    {"import address table", directory_import_address_table, true},
    {"delay import", directory_delay_import, false},
    {"managed runtime header", directory_managed_runtime_header, false},
};

// Compared case-insensitively, as a set, with the names in the import descriptors.
const char* const kImportedLibraries[] = {"KERNEL32.dll", "msvcrt.dll", "SHELL32.dll"};

// The five resources of a finished image, each expected exactly once with a numeric type and id;
// what labels them in the report lines.
const struct {
    uint16_t type;
    uint16_t id;
    const char* what;
} kResources[] = {
    {kResourceTypeIcon, kIconId, "icon image (3/1)"},
    {kResourceTypeRawData, kAttachedDataId, "attached data (10/27)"},
    {kResourceTypeGroupIcon, kSingleResourceId, "icon group (14/1)"},
    {kResourceTypeVersion, kSingleResourceId, "version block (16/1)"},
    {kResourceTypeManifest, kSingleResourceId, "manifest (24/1)"},
};

std::string lower(std::string text) {
    // Each char goes through unsigned char, since tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads a NUL-terminated name starting at the file offset of rva. The rva is mapped for one byte,
// and the scan after it is bounded only by the file's size. It fails past 255 characters.
bool read_text_at_rva(const pe_image& image, uint32_t rva, std::string* text) {
    size_t offset;
    if (!rva_to_file_offset(image, rva, 1, &offset)) return false;
    text->clear();
    for (; offset < image.bytes.size() && image.bytes[offset] != 0; ++offset) {
        text->push_back(static_cast<char>(image.bytes[offset]));
        if (text->size() > 255) return false;
    }
    // True only when the loop stopped at a NUL inside the file.
    return offset < image.bytes.size();
}

void check_header(const pe_image& image, check_report* report) {
    for (const header_setting& s : kHeaderSettings) {
        uint64_t found = s.optional_header ? optional_header_field(image, s.offset, s.width)
                                           : file_header_field(image, s.offset, s.width);
        report->expect_value(s.setting, s.value, found);
    }
    for (const auto& d : kDirectories) {
        data_directory found = image_data_directory(image, d.index);
        // present and absent both exclude the mixed case, so an RVA of 0x2000 with size 0 fails
        // whichever is expected.
        bool present = found.rva != 0 && found.size != 0;
        bool absent = found.rva == 0 && found.size == 0;
        std::string setting = std::string("data directory: ") + d.name;
        if (d.present) {
            report->expect(present, setting, present ? "present" : "present expected, absent found");
        } else {
            report->expect(absent, setting, absent ? "absent" : "absent expected, present found");
        }
    }
}

void check_layout(const pe_image& image, check_report* report) {
    uint64_t file_alignment = optional_header_field(image, optional_header::kFileAlignment, 4);
    uint64_t section_alignment = optional_header_field(image, optional_header::kSectionAlignment, 4);
    // SizeOfImage must equal the RVA at which a next section would start, the same value the
    // writer gives the appended resource section.
    report->expect_value("SizeOfImage", next_section_rva(image),
                         optional_header_field(image, optional_header::kSizeOfImage, 4));
    for (const pe_section& section : image.sections) {
        // An alignment read as zero marks every section misaligned instead of dividing by zero.
        bool aligned = file_alignment != 0 && section_alignment != 0 && section.raw_offset % file_alignment == 0 &&
                       section.raw_size % file_alignment == 0 && section.virtual_address % section_alignment == 0;
        report->expect(aligned, "section " + section.name + ": alignment",
                       aligned ? "file and section alignment kept" : "raw data or address off the alignment");
    }
    data_directory resources = image_data_directory(image, directory_resource);
    int index = section_containing(image, resources.rva);
    // With no section holding the resource directory's RVA, the two section checks below are
    // skipped and add no line.
    if (index < 0) return;
    const pe_section& section = image.sections[index];
    // whole needs the directory to start at the section's address and to span exactly its virtual
    // size.
    bool whole = section.virtual_address == resources.rva && section.virtual_size == resources.size;
    report->expect(whole, "resource data directory", whole ? "covers the resource section"
                                                           : "does not cover exactly one section");
    // Wine maps a page-aligned section lazily instead of reading it at start.
    report->expect(section.raw_offset % kResourceSectionFileAlignment == 0, "resource section file offset",
                   "multiple of 4096" + std::string(section.raw_offset % kResourceSectionFileAlignment == 0 ? ""
                                                        : ", " + hex_text(section.raw_offset) + " found"));
}

void check_tls(const pe_image& image, check_report* report) {
    data_directory tls = image_data_directory(image, directory_tls);
    size_t offset;
    // The directory takes 40 bytes: the template start and end, the index variable address and the
    // callback list address, each 8 bytes, then the 4-byte zero-fill size.
    if (!rva_to_file_offset(image, tls.rva, 40, &offset)) {
        report->expect(false, "thread-local storage", "directory outside the image's raw data");
        return;
    }
    uint64_t base = optional_header_field(image, optional_header::kImageBase, 8);
    const unsigned char* at = &image.bytes[offset];
    uint64_t start = le64(at), end = le64(at + 8), index = le64(at + 16), callbacks = le64(at + 24);
    uint32_t zero_fill = le32(at + 32);
    // template_size is the bytes from start to end plus the zero fill. Start == end with a zero
    // fill of 8 gives 8 and nothing to scan. End - start == 8 with a zero fill of 0 needs those 8
    // file bytes to be zero.
    uint64_t template_size = end >= start ? end - start + zero_fill : 0;
    // Addresses come from the file: a template outside 32-bit image offsets
    // cannot be ours, and is never read.
    bool zeros = end >= start && start >= base && start - base <= UINT32_MAX &&
                 end - start <= UINT32_MAX;
    size_t template_offset;
    if (zeros && end > start && rva_to_file_offset(image, static_cast<uint32_t>(start - base),
                                                   static_cast<uint32_t>(end - start), &template_offset)) {
        for (uint64_t i = 0; zeros && i < end - start; ++i) zeros = image.bytes[template_offset + i] == 0;
    }
    report->expect(template_size == 8 && zeros, "thread-local storage: template",
                   template_size == 8 && zeros ? "8 zero bytes" : "8 zero bytes expected");
    report->expect(index != 0, "thread-local storage: index variable", index != 0 ? "present" : "absent");
    int count = 0;
    size_t list;
    // The callback list is an array of 8-byte addresses ended by zero, and each slot's address
    // minus the image base gives its RVA. Counting stops at a zero slot, at a slot that does not
    // map, or at 16; exactly 2 are expected.
    while (callbacks != 0 && count < 16 &&
           rva_to_file_offset(image, static_cast<uint32_t>(callbacks - base + 8 * count), 8, &list) &&
           le64(&image.bytes[list]) != 0) {
        ++count;
    }
    report->expect_count("thread-local storage: callbacks", 2, count);
}

void check_imports(const pe_image& image, check_report* report) {
    data_directory imports = image_data_directory(image, directory_import);
    std::vector<std::string> names;
    // Descriptors are 20 bytes, with the library name's RVA at +12. The list ends at the first
    // descriptor whose name RVA is zero, and a descriptor that does not map fails the whole check.
    for (uint32_t rva = imports.rva;; rva += 20) {
        size_t offset;
        if (!rva_to_file_offset(image, rva, 20, &offset)) {
            report->expect(false, "imports", "import descriptors run outside the image's raw data");
            return;
        }
        uint32_t name_rva = le32(&image.bytes[offset + 12]);
        if (name_rva == 0) break;
        std::string name;
        // More than 64 names counts as unreadable, which bounds the loop over a list that has no
        // end.
        if (!read_text_at_rva(image, name_rva, &name) || names.size() > 64) {
            report->expect(false, "imports", "unreadable library name");
            return;
        }
        names.push_back(name);
    }
    std::set<std::string> wanted, found;
    std::string wanted_text, found_text;
    for (const char* name : kImportedLibraries) {
        wanted.insert(lower(name));
        wanted_text += (wanted_text.empty() ? "" : ", ") + std::string(name);
    }
    for (const std::string& name : names) {
        found.insert(lower(name));
        found_text += (found_text.empty() ? "" : ", ") + name;
    }
    // Set equality ignores case and order, and the size test rejects duplicates: KERNEL32.dll and
    // kernel32.dll together give one set member for two names.
    bool holds = wanted == found && found.size() == names.size();
    report->expect(holds, "imported libraries", holds ? wanted_text : wanted_text + " expected, " + found_text + " found");
}

// Copies r.size bytes from the resource's file offset into a new buffer for a content check.
byte_buffer resource_bytes(const pe_image& image, const resource_found& r) {
    const unsigned char* data = image.bytes.data() + r.file_offset;
    return byte_buffer(data, data + r.size);
}

void check_attached_data(const pe_image& image, const resource_found& r, check_report* report) {
    attached_data_listing listing;
    std::string error;
    // The listing runs over the resource's bytes in place. A damaged block gives one failing line
    // carrying the listing's message and no further attached-data lines.
    bool readable = list_attached_data(image.bytes.data() + r.file_offset, r.size, &listing, &error);
    report->expect(readable, "attached data: entries",
                   readable ? std::to_string(listing.entries.size()) + " entries up to the end marker" : error);
    if (!readable) return;
    report->expect(!listing.entries.empty(), "attached data: application DLL",
                   listing.entries.empty() ? "no first entry" : "first entry present");
    report->expect(listing.tail_as_written, "attached data: tail",
                   listing.tail_as_written ? "zero padding to 8 and its own offset"
                                           : "zero padding to 8 and its own offset expected");
}

void check_resources(const pe_image& image, const version_expectations& expected, check_report* report) {
    std::vector<resource_found> found;
    std::string error;
    if (!read_resources(image, &found, &error)) {
        report->expect(false, "resources", error);
        return;
    }
    report->expect_count("resources: count", 5, found.size());
    for (const resource_found& r : found) {
        // A numeric type 6 with a named id prints as 6/named; a named type or id can never match a
        // table row.
        std::string which = (r.type_is_named ? std::string("named type") : std::to_string(r.type)) + "/" +
                            (r.id_is_named ? std::string("named") : std::to_string(r.id));
        bool listed = false;
        for (const auto& k : kResources) listed = listed || (!r.type_is_named && !r.id_is_named && r.type == k.type && r.id == k.id);
        report->expect(listed, "resource " + which, listed ? "expected" : "not one of the five");
        report->expect_value("resource " + which + ": language", kLanguageNeutral, r.language);
        report->expect_value("resource " + which + ": code page", kResourceCodePage, r.code_page);
    }
    for (const auto& k : kResources) {
        int copies = 0;
        // Each of the five counts its numeric matches; both zero copies and two or more copies
        // fail, and the detail gives the count.
        for (const resource_found& r : found) copies += !r.type_is_named && !r.id_is_named && r.type == k.type && r.id == k.id;
        report->expect(copies == 1, std::string("resource ") + k.what,
                       copies == 1 ? "present once" : std::to_string(copies) + " copies found, one expected");
    }
    // Content checks run only for resources found, on the match find_resource returns; a missing
    // resource is already reported by the count lines above.
    if (const resource_found* r = find_resource(found, kResourceTypeIcon, kIconId)) {
        check_icon_image(resource_bytes(image, *r), report);
    }
    if (const resource_found* r = find_resource(found, kResourceTypeGroupIcon, kSingleResourceId)) {
        check_icon_group(resource_bytes(image, *r), report);
    }
    if (const resource_found* r = find_resource(found, kResourceTypeVersion, kSingleResourceId)) {
        check_version_block(resource_bytes(image, *r), expected, report);
    }
    if (const resource_found* r = find_resource(found, kResourceTypeManifest, kSingleResourceId)) {
        check_manifest(resource_bytes(image, *r), report);
    }
    if (const resource_found* r = find_resource(found, kResourceTypeRawData, kAttachedDataId)) {
        check_attached_data(image, *r, report);
    }
}

}  // namespace

// Each check appends to report without clearing it, so the lines follow whatever the report
// already held.
void check_image(const pe_image& image, const version_expectations& expected, check_report* report) {
    check_header(image, report);
    check_layout(image, report);
    check_tls(image, report);
    check_imports(image, report);
    check_resources(image, expected, report);
}
