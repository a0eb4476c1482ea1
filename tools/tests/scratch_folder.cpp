/*
 * Gives each test a folder of its own under the temporary directory, writes files into it together
 * with their parent folders, and removes everything on destruction. pattern_bytes makes
 * reproducible contents from a seed.
 */
#include "scratch_folder.h"

#include <fstream>
#include <random>

scratch_folder::scratch_folder() {
    std::random_device random;
    for (;;) {
        root_ = std::filesystem::temp_directory_path() / ("onefile_test_" + std::to_string(random()));
        // create_directory returns false when the name is taken, so another random number is
        // tried.
        if (std::filesystem::create_directory(root_)) break;
    }
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

void scratch_folder::write(const std::string& relative, const std::string& content) const {
    write(relative, byte_buffer(content.begin(), content.end()));
}

void scratch_folder::write(const std::string& relative, const byte_buffer& content) const {
    std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

byte_buffer pattern_bytes(uint64_t size, uint32_t seed) {
    byte_buffer bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint64_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Each step is a linear congruential update, and only the top byte of the state is kept.
        bytes[i] = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}
