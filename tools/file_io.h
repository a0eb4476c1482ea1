// Whole-file reads and writes with messages that name the file.
#pragma once

#include <string>

#include "tools/byte_buffer.h"

bool read_whole_file(const std::string& path, byte_buffer* bytes, std::string* error);
bool write_whole_file(const std::string& path, const byte_buffer& bytes, std::string* error);
