/*
 * Walks attached data through an archive cursor: after the header check, each pass reads a name,
 * then a size, then skips that many data bytes, until the name read reports the end. A failure
 * becomes a message giving the entry number, the entry's name once it is known, and the offset
 * where reading stopped. The tail test then runs from the cursor position just past the end
 * marker.
 */
#include "tools/attached_data_listing.h"

#include "attached_data/archive_format.h"
#include "tools/byte_buffer.h"
#include "tools/text_encoding.h"

static bool tail_as_written(const unsigned char* block, size_t size, size_t after_marker) {
    size_t field = static_cast<size_t>(align_up(after_marker, 8));
    // Testing field > size first keeps size - field from wrapping. Example: the marker ends at 37,
    // so field is 40; the block must then be exactly 48 bytes, bytes 37 to 39 must be zero, and
    // the eight bytes at 40 must read 40.
    if (field > size || size - field != 8) return false;
    for (size_t at = after_marker; at < field; ++at) {
        if (block[at] != 0) return false;
    }
    return le64(block + field) == field;
}

bool list_attached_data(const unsigned char* block, size_t size, attached_data_listing* listing,
                        std::string* error) {
    // Cleared first; on failure, the entries read before the damage stay in the listing.
    listing->entries.clear();
    archive_cursor cursor = archive_cursor_over(block, size);
    if (!archive_check_header(&cursor)) {
        *error = "damaged attached data: no \"KAX\" header";
        return false;
    }
    wide_char name[kEntryNameCapacity];
    for (size_t index = 1;; ++index) {
        std::string where = "damaged attached data: entry " + std::to_string(index);
        size_t name_offset = cursor.position;
        archive_read_result result = archive_read_name(&cursor, name);
        if (result == archive_read_end) break;
        if (result == archive_read_damaged) {
            *error = name_offset == size ? "damaged attached data: no end marker before the end of the block"
                                         : where + ": the name at offset " + std::to_string(name_offset) +
                                               " has no terminator within " +
                                               std::to_string(kEntryNameCapacity) + " units or the block";
            return false;
        }
        listed_entry entry;
        entry.name.assign(name, name + wide_length(name));
        where += " (" + utf16_to_utf8(entry.name) + ")";
        size_t size_offset = cursor.position;
        if (archive_read_size(&cursor, &entry.size) == archive_read_damaged) {
            *error = size_offset + 8 > size
                         ? where + ": the size field at offset " + std::to_string(size_offset) + " runs past the block"
                         : where + ": its " + std::to_string(entry.size) + " data bytes at offset " +
                               std::to_string(cursor.position) + " run past the block of " + std::to_string(size) +
                               " bytes";
            return false;
        }
        entry.data_offset = cursor.position;
        archive_take_bytes(&cursor, entry.size);
        listing->entries.push_back(entry);
    }
    // The end marker is taken as the two bytes just before the point where the cursor stopped.
    listing->end_marker_offset = cursor.position - 2;
    listing->tail_as_written = tail_as_written(block, size, cursor.position);
    return true;
}
