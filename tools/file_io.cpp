/*
 * Reads and writes whole files in binary mode, with the path at the start of every error message;
 * paths are taken as UTF-8.
 */
#include "tools/file_io.h"

#include <filesystem>
#include <fstream>

bool read_whole_file(const std::string& path, byte_buffer* bytes, std::string* error) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        *error = path + ": cannot open for reading";
        return false;
    }
    in.seekg(0, std::ios::end);
    // The size comes from seeking to the end; tellg reports -1 when that fails, which is caught
    // below.
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        *error = path + ": cannot tell its size";
        return false;
    }
    bytes->assign(static_cast<size_t>(size), 0);
    // An empty file skips the read and leaves an empty buffer.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), size)) {
        *error = path + ": read failed";
        return false;
    }
    return true;
}

bool write_whole_file(const std::string& path, const byte_buffer& bytes, std::string* error) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = path + ": cannot open for writing";
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failure while flushing count as a failed write.
    out.close();
    if (!out) {
        *error = path + ": write failed";
        return false;
    }
    return true;
}
