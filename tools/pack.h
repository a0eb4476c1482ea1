// Packing an application folder into attached data: the application DLL
// first, every other file after it in ordinal order of its name, so the same
// folder always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/byte_buffer.h"

struct payload_file {
    std::u16string name;  // relative, backslash-separated, as stored
    std::string source;   // host path, UTF-8
    uint64_t size;
};

// Lists the folder's files in packing order. `application_dll` is the first
// entry's path relative to the folder ("/" or "\" between components).
// Refuses, naming the file, every name that Windows cannot hold or would
// confuse with another.
bool collect_payload(const std::string& folder, const std::string& application_dll,
                     std::vector<payload_file>* files, std::string* error);

// Writes "KAX", the entries, the end marker and the tail: zero bytes up to a
// multiple of 8, then a 64-bit field holding its own offset.
bool write_attached_data(const std::vector<payload_file>& files, byte_buffer* block, std::string* error);

bool pack_folder(const std::string& folder, const std::string& application_dll, byte_buffer* block,
                 std::string* error);
