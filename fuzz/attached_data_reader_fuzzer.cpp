// Walks a fuzzed block of attached data the way the launcher's parent role
// does (header, then name, size and data in 32 KiB chunks until the end
// marker) through the shared reader, and checks that:
//   - every byte handed out lies inside the block (AddressSanitizer sees the
//     block as an allocation of exactly its size, and the name buffer as one
//     of exactly 1024 units);
//   - the read position only moves forward, by the bytes each read consumed,
//     so the walk ends;
//   - the reader agrees with an independent decoding of the layout, entry for
//     entry, and reports damage exactly where that decoding finds it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "attached_data/archive_format.h"
#include "fuzz_check.h"

namespace {

// The launcher copies entry data out in chunks of this size.
constexpr size_t kCopyChunkSize = 32768;

enum walk_outcome {
    walk_bad_header,
    walk_damaged_name,
    walk_damaged_size,
    walk_end_marker,
};

struct walk_result {
    walk_outcome outcome = walk_bad_header;
    std::vector<std::u16string> names;
    std::vector<uint64_t> sizes;
};

// The layout decoded directly, with no code in common with the reader: what
// the reader must find in the same bytes.
walk_result decode_independently(const unsigned char* data, size_t size) {
    walk_result result;
    if (size < 3 || data[0] != 'K' || data[1] != 'A' || data[2] != 'X') return result;
    size_t position = 3;
    for (;;) {
        std::u16string name;
        for (;;) {
            if (size - position < 2) {
                result.outcome = walk_damaged_name;
                return result;
            }
            char16_t unit = static_cast<char16_t>(data[position] | (data[position + 1] << 8));
            position += 2;
            if (unit == 0) break;
            name.push_back(unit);
            // 1023 units and the terminator fill the name buffer.
            if (name.size() == kEntryNameCapacity) {
                result.outcome = walk_damaged_name;
                return result;
            }
        }
        if (name.empty()) {
            result.outcome = walk_end_marker;
            return result;
        }
        if (size - position < 8) {
            result.outcome = walk_damaged_size;
            return result;
        }
        uint64_t entry_size = 0;
        for (int i = 0; i < 8; ++i) entry_size |= uint64_t{data[position + i]} << (8 * i);
        position += 8;
        if (entry_size > size - position) {
            result.outcome = walk_damaged_size;
            return result;
        }
        position += static_cast<size_t>(entry_size);
        result.names.push_back(name);
        result.sizes.push_back(entry_size);
    }
}

// Where the launcher copies each chunk on its way to the file.
unsigned char copy_buffer[kCopyChunkSize];

// The parent role's walk over the shared reader, checking every step.
walk_result walk_like_the_launcher(const unsigned char* data, size_t size) {
    walk_result result;
    archive_cursor cursor = archive_cursor_over(data, size);
    FUZZ_CHECK(cursor.position == 0);
    if (!archive_check_header(&cursor)) {
        FUZZ_CHECK(cursor.position == 0);
        return result;
    }
    FUZZ_CHECK(cursor.position == kAttachedDataHeaderSize);

    // On the heap at its exact size, so that a write past it is caught.
    std::unique_ptr<wide_char[]> name_storage(new wide_char[kEntryNameCapacity]);
    auto& name = *reinterpret_cast<wide_char(*)[kEntryNameCapacity]>(name_storage.get());

    // Every entry consumes at least a one-unit name, its terminator and a size
    // field, so a walk that terminates has at most this many entries.
    const size_t entry_limit = size / (2 + 2 + 8) + 1;
    for (size_t entries = 0;; ++entries) {
        FUZZ_CHECK(entries <= entry_limit);

        const size_t name_start = cursor.position;
        archive_read_result read = archive_read_name(&cursor, name);
        if (read == archive_read_damaged) {
            FUZZ_CHECK(cursor.position == name_start);  // left where it was
            result.outcome = walk_damaged_name;
            return result;
        }
        if (read == archive_read_end) {
            FUZZ_CHECK(name[0] == 0);
            FUZZ_CHECK(cursor.position == name_start + 2);
            result.outcome = walk_end_marker;
            return result;
        }
        FUZZ_CHECK(read == archive_read_ok);
        size_t length = 0;
        while (length < kEntryNameCapacity && name[length] != 0) ++length;
        FUZZ_CHECK(length >= 1 && length < kEntryNameCapacity);
        FUZZ_CHECK(cursor.position == name_start + 2 * (length + 1));
        FUZZ_CHECK(cursor.position <= cursor.size);

        const size_t size_start = cursor.position;
        uint64_t entry_size = 0;
        read = archive_read_size(&cursor, &entry_size);
        if (read != archive_read_ok) {
            FUZZ_CHECK(read == archive_read_damaged);
            result.outcome = walk_damaged_size;
            return result;
        }
        FUZZ_CHECK(cursor.position == size_start + 8);
        FUZZ_CHECK(entry_size <= cursor.size - cursor.position);

        // The data, chunk by chunk, as the launcher writes them.
        uint64_t remaining = entry_size;
        while (remaining > 0) {
            size_t chunk = remaining < kCopyChunkSize ? static_cast<size_t>(remaining)
                                                      : kCopyChunkSize;
            const size_t chunk_start = cursor.position;
            const unsigned char* bytes = archive_take_bytes(&cursor, chunk);
            // The size was accepted, so its data must all be there.
            FUZZ_CHECK(bytes != nullptr);
            FUZZ_CHECK(bytes == data + chunk_start);
            FUZZ_CHECK(cursor.position == chunk_start + chunk);
            FUZZ_CHECK(cursor.position <= cursor.size);
            std::memcpy(copy_buffer, bytes, chunk);
            remaining -= chunk;
        }
        result.names.emplace_back(name, name + length);
        result.sizes.push_back(entry_size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    walk_result walked = walk_like_the_launcher(data, size);
    walk_result expected = decode_independently(data, size);
    FUZZ_CHECK(walked.outcome == expected.outcome);
    FUZZ_CHECK(walked.names == expected.names);
    FUZZ_CHECK(walked.sizes == expected.sizes);

    // Taking more bytes than remain gives nothing and leaves the cursor alone.
    if (size >= 1) {
        archive_cursor cursor = archive_cursor_over(data, size);
        cursor.position = size - 1;
        FUZZ_CHECK(archive_take_bytes(&cursor, 2) == nullptr);
        FUZZ_CHECK(archive_take_bytes(&cursor, UINT64_MAX) == nullptr);
        FUZZ_CHECK(cursor.position == size - 1);
    }
    return 0;
}
