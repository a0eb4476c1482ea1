/*
 * Reads the attached archive from one memory block through a cursor that carries the block, its
 * size and the offset of the next byte. The header check runs first, then each entry is read as a
 * name, a size and the data bytes. Every read first compares against the bytes left, so nothing is
 * read past the block. A null block gives size 0, so every later read fails its bounds check.
 */
#include "attached_data/archive_format.h"

archive_cursor archive_cursor_over(const unsigned char* block, size_t size) {
    archive_cursor cursor;
    cursor.block = block;
    // With a null block the size becomes 0, so the header check returns false instead of reading.
    cursor.size = block == nullptr ? 0 : size;
    cursor.position = 0;
    return cursor;
}

static size_t bytes_left(const archive_cursor* cursor) {
    return cursor->size - cursor->position;
}

bool archive_check_header(archive_cursor* cursor) {
    if (bytes_left(cursor) < kAttachedDataHeaderSize) return false;
    const unsigned char* at = cursor->block + cursor->position;
    for (size_t i = 0; i < kAttachedDataHeaderSize; ++i) {
        if (at[i] != kAttachedDataHeader[i]) return false;
    }
    cursor->position += kAttachedDataHeaderSize;
    return true;
}

archive_read_result archive_read_name(archive_cursor* cursor,
                                      wide_char (&name)[kEntryNameCapacity]) {
    // Reads through a local copy of the offset, so the cursor only moves when a terminator is
    // found.
    size_t position = cursor->position;
    for (size_t length = 0; length < kEntryNameCapacity; ++length) {
        if (cursor->size - position < 2) return archive_read_damaged;
        const unsigned char* at = cursor->block + position;
        // Little-endian unit from any byte offset: bytes 0x41, 0x00 give 0x0041.
        wide_char unit = static_cast<wide_char>(at[0] | (at[1] << 8));
        position += 2;
        name[length] = unit;
        if (unit == 0) {
            cursor->position = position;
            // A zero unit first (length 0) is the end marker; "A" then zero gives length 1 and ok.
            return length == 0 ? archive_read_end : archive_read_ok;
        }
    }
    // Leaves an empty name in the buffer when 1024 units pass without a terminator.
    name[0] = 0;
    return archive_read_damaged;  // no terminator within the name buffer
}

archive_read_result archive_read_size(archive_cursor* cursor, uint64_t* size) {
    if (bytes_left(cursor) < 8) return archive_read_damaged;
    const unsigned char* at = cursor->block + cursor->position;
    uint64_t value = 0;
    // Builds the value from the last byte down: bytes 0x10 then seven zeros give 16.
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    cursor->position += 8;
    *size = value;
    // The data follow the size field; a size beyond the block is damage,
    // caught before anything is written for the entry.
    if (value > bytes_left(cursor)) return archive_read_damaged;
    return archive_read_ok;
}

const unsigned char* archive_take_bytes(archive_cursor* cursor, uint64_t count) {
    if (count > bytes_left(cursor)) return nullptr;
    const unsigned char* at = cursor->block + cursor->position;
    cursor->position += static_cast<size_t>(count);
    return at;
}
