// The attached data's layout and a bounds-checked reader over it. No Windows
// API here: the launcher, the host tool and the fuzzers share this code.
//
//   "KAX", then entries back to back:
//     name (UTF-16LE code units) + zero unit, size (u64 LE), data (size bytes)
//   ended by one zero code unit (an entry with an empty name); a tail after
//   that is never read.
//
// Nothing is aligned: code units and sizes are read from any byte offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "paths/wide_char.h"

constexpr unsigned char kAttachedDataHeader[3] = {0x4B, 0x41, 0x58};  // "KAX"
constexpr size_t kAttachedDataHeaderSize = sizeof(kAttachedDataHeader);

// Name buffer capacity in code units, terminator included: names hold at
// most 1023 units.
constexpr size_t kEntryNameCapacity = 1024;

// A read position inside one block of attached data.
struct archive_cursor {
    const unsigned char* block;
    size_t size;      // bytes in the block; no read goes beyond it
    size_t position;  // offset of the next byte to read
};

enum archive_read_result {
    archive_read_ok,       // a field was read
    archive_read_end,      // the end marker was read (names only)
    archive_read_damaged,  // the field runs past the block or past its buffer
};

archive_cursor archive_cursor_over(const unsigned char* block, size_t size);

// True when the block starts with the header; moves the cursor behind it.
bool archive_check_header(archive_cursor* cursor);

// Reads the next name into `name` (terminated). Gives archive_read_end at the
// end marker. A name without terminator inside the block, or one of 1024 or
// more units, is damage; the cursor is then left where it was.
archive_read_result archive_read_name(archive_cursor* cursor,
                                      wide_char (&name)[kEntryNameCapacity]);

// Reads a 64-bit little-endian size field. A size larger than the bytes left
// behind the field is damage (the cursor has then moved past the field).
archive_read_result archive_read_size(archive_cursor* cursor, uint64_t* size);

// Gives the address of the next `count` bytes and moves behind them, or null
// when fewer remain in the block.
const unsigned char* archive_take_bytes(archive_cursor* cursor, uint64_t count);
