// The host tool's readers of finished images, fed fuzzed bytes. Byte 0 picks
// the reader, the rest is its input:
//   0  a whole image: PE headers, resource directory, then every check the
//      tool's `check` makes, which reads each resource it knows
//   1  a version block        2  a manifest        3  an icon group and image
//   4  attached data, listed by the tool and walked by the launcher's reader
// The readers must stay inside their input (AddressSanitizer sees it at its
// exact size) and report damage instead of failing; what they report as read
// must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "attached_data/archive_format.h"
#include "fuzz_check.h"
#include "tools/attached_data_listing.h"
#include "tools/check_report.h"
#include "resources/icon.h"
#include "tools/image_check.h"
#include "resources/manifest.h"
#include "tools/pe_image.h"
#include "tools/resource_section.h"
#include "resources/version_block.h"

namespace {

void read_whole_image(byte_buffer bytes) {
    pe_image image;
    std::string error;
    if (!parse_pe_image(std::move(bytes), &image, &error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    const uint64_t file_size = image.bytes.size();
    for (const pe_section& section : image.sections) {
        FUZZ_CHECK(section.raw_size == 0 ||
                   range_fits(file_size, section.raw_offset, section.raw_size));
    }
    std::vector<resource_found> found;
    if (read_resources(image, &found, &error)) {
        for (const resource_found& r : found) {
            FUZZ_CHECK(range_fits(file_size, r.file_offset, r.size));
        }
    } else {
        FUZZ_CHECK(!error.empty());
    }
    check_report report;
    check_image(image, {"Pellucraft", "Sablewick", "1.1.0", "app.exe"}, &report);
    FUZZ_CHECK(!report.lines.empty());
}

// The tool's listing and the launcher's walk read the same layout: whatever
// the tool lists in full, the launcher must unpack entry for entry.
void list_attached_data_both_ways(const unsigned char* block, size_t size) {
    attached_data_listing listing;
    std::string error;
    if (!list_attached_data(block, size, &listing, &error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(range_fits(size, listing.end_marker_offset, 2));

    archive_cursor cursor = archive_cursor_over(block, size);
    FUZZ_CHECK(archive_check_header(&cursor));
    static wide_char name[kEntryNameCapacity];
    for (const listed_entry& entry : listing.entries) {
        FUZZ_CHECK(range_fits(size, entry.data_offset, entry.size));
        FUZZ_CHECK(archive_read_name(&cursor, name) == archive_read_ok);
        FUZZ_CHECK(entry.name == std::u16string(name));
        uint64_t entry_size = 0;
        FUZZ_CHECK(archive_read_size(&cursor, &entry_size) == archive_read_ok);
        FUZZ_CHECK(entry_size == entry.size && cursor.position == entry.data_offset);
        FUZZ_CHECK(archive_take_bytes(&cursor, entry_size) != nullptr);
    }
    FUZZ_CHECK(cursor.position == listing.end_marker_offset);
    FUZZ_CHECK(archive_read_name(&cursor, name) == archive_read_end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    byte_buffer input(data + 1, data + size);
    check_report report;
    switch (data[0] % 5) {
        case 0:
            read_whole_image(std::move(input));
            break;
        case 1:
            check_version_block(input, {"", "", "", ""}, &report);
            break;
        case 2:
            check_manifest(input, &report);
            break;
        case 3:
            check_icon_group(input, &report);
            check_icon_image(input, &report);
            break;
        case 4:
            list_attached_data_both_ways(input.data(), input.size());
            break;
    }
    return 0;
}
