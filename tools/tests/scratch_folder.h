// A fresh folder below the system's temporary directory, removed with
// everything in it when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/byte_buffer.h"

class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    // Writes a file, creating its folders; `relative` uses "/".
    void write(const std::string& relative, const std::string& content) const;
    void write(const std::string& relative, const byte_buffer& content) const;

private:
    std::filesystem::path root_;
};

// Reproducible content: `size` bytes that depend on `seed`.
byte_buffer pattern_bytes(uint64_t size, uint32_t seed);
