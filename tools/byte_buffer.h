// Little-endian fields in byte buffers: bounded reads for untrusted files and
// appends/patches for the images and blocks the tool writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using byte_buffer = std::vector<unsigned char>;

// True when [offset, offset + count) lies inside a block of `size` bytes.
inline bool range_fits(uint64_t size, uint64_t offset, uint64_t count) {
    return offset <= size && count <= size - offset;
}

// Reads an unsigned little-endian field of `width` bytes; false when it does
// not lie inside the buffer.
inline bool read_le(const byte_buffer& bytes, uint64_t offset, int width, uint64_t* value) {
    if (!range_fits(bytes.size(), offset, static_cast<uint64_t>(width))) return false;
    uint64_t result = 0;
    for (int i = width - 1; i >= 0; --i) result = (result << 8) | bytes[offset + i];
    *value = result;
    return true;
}

// Unchecked reads for offsets the caller has already bounded.
inline uint16_t le16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t le32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
inline uint64_t le64(const unsigned char* at) {
    return static_cast<uint64_t>(le32(at)) | (static_cast<uint64_t>(le32(at + 4)) << 32);
}

inline void append_le(byte_buffer* bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes->push_back(static_cast<unsigned char>(value >> (8 * i)));
}
inline void append_u16(byte_buffer* bytes, uint64_t value) { append_le(bytes, value, 2); }
inline void append_u32(byte_buffer* bytes, uint64_t value) { append_le(bytes, value, 4); }
inline void append_u64(byte_buffer* bytes, uint64_t value) { append_le(bytes, value, 8); }

inline void put_le(byte_buffer* bytes, size_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) (*bytes)[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Appends zero bytes until the size is a multiple of `alignment`.
inline void pad_to(byte_buffer* bytes, size_t alignment) {
    while (bytes->size() % alignment != 0) bytes->push_back(0);
}

inline uint64_t align_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Text as UTF-16LE code units, without terminator.
inline void append_utf16(byte_buffer* bytes, const std::u16string& text) {
    for (char16_t unit : text) append_u16(bytes, unit);
}
