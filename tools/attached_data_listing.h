// Walking attached data to list its entries, every read bounds-checked, and
// telling where damage begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct listed_entry {
    std::u16string name;
    uint64_t size;
    uint64_t data_offset;  // from the block's first byte
};

struct attached_data_listing {
    std::vector<listed_entry> entries;
    uint64_t end_marker_offset = 0;
    // The tail after the end marker is zero bytes up to a multiple of 8 and
    // then a 64-bit field holding its own offset, ending the block.
    bool tail_as_written = false;
};

// False, with `error` saying what is damaged and where, when the block does
// not start with the header or an entry runs past its end.
bool list_attached_data(const unsigned char* block, size_t size, attached_data_listing* listing,
                        std::string* error);
