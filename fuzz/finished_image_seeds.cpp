// Writes seeds for finished_image_reader_fuzzer into a directory: a small but
// complete finished image made with the tool's own writers, and each resource
// reader's input on its own. The image's resource section starts on a file
// page, which makes it too large to commit; scripts/fuzz writes it afresh.
//
//   finished_image_seeds DIRECTORY [--without-image]
#include <cstdio>
#include <string>

#include "tools/byte_buffer.h"
#include "resources/icon.h"
#include "resources/manifest.h"
#include "tools/pe_image.h"
#include "tools/resource_section.h"
#include "tools/tests/synthetic_stub.h"
#include "resources/version_block.h"

namespace {

// Builds a small attached-data block: a three-byte tag, then entries of a UTF-16 name, a zero
// unit, a 64-bit count and that many bytes (2 for "MZ", 0 for the second name), ended by a zero
// unit.
byte_buffer small_attached_data() {
    byte_buffer block = {'K', 'A', 'X'};
    append_utf16(&block, u"app.dll");
    append_u16(&block, 0);
    append_u64(&block, 2);
    block.push_back('M');
    block.push_back('Z');
    append_utf16(&block, u"lib\\x.txt");
    append_u16(&block, 0);
    append_u64(&block, 0);
    append_u16(&block, 0);  // end marker
    // The stored size counts the padding but not its own eight bytes: with two bytes per UTF-16
    // unit the content is 59 bytes, padded to 64, so 64 is stored and the block ends at 72.
    pad_to(&block, 8);
    append_u64(&block, block.size());
    return block;
}

// Each seed's first byte picks the reader the fuzzer feeds and the rest is that reader's input;
// false when the file cannot be opened, written in full or closed.
bool write_seed(const std::string& path, unsigned char reader, const byte_buffer& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fputc(reader, file) != EOF &&
                   std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs first, so an open file is closed even after a failed write.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: finished_image_seeds DIRECTORY [--without-image]\n", stderr);
        return 2;
    }
    const std::string directory = argv[1];
    // Only the second argument is compared; any other word there still writes the image.
    const bool with_image = !(argc > 2 && std::string(argv[2]) == "--without-image");

    version_strings strings = {"Pellucraft", "Sablewick", "Fuzz", "Copyright", "app.exe", {{1, 1, 0, 0}}};
    byte_buffer version;
    std::string error;
    if (!build_version_block(strings, &version, &error)) {
        std::fprintf(stderr, "finished_image_seeds: %s\n", error.c_str());
        return 1;
    }
    const std::string manifest_text = application_manifest();
    const byte_buffer manifest(manifest_text.begin(), manifest_text.end());
    const byte_buffer attached = small_attached_data();
    const byte_buffer group = build_icon_group();

    // Readers 1 to 4 get one resource each, and 0 later gets the whole image; the chain stops at
    // the first failed write, leaving the later seeds unwritten.
    bool ok = write_seed(directory + "/version_block", 1, version) &&
              write_seed(directory + "/manifest", 2, manifest) &&
              write_seed(directory + "/icon_group", 3, group) &&
              write_seed(directory + "/attached_data", 4, attached);
    if (with_image) {
        pe_image image;
        if (!parse_pe_image(synthetic_stub(), &image, &error)) {
            std::fprintf(stderr, "finished_image_seeds: %s\n", error.c_str());
            return 1;
        }
        // The image holds the very buffers written as single seeds, so each reader meets the same
        // bytes both ways.
        std::vector<resource> resources = {
            {kResourceTypeRawData, 27, kLanguageNeutral, kResourceCodePage, attached},
            {kResourceTypeGroupIcon, 1, kLanguageNeutral, kResourceCodePage, group},
            {kResourceTypeVersion, 1, kLanguageNeutral, kResourceCodePage, version},
            {kResourceTypeManifest, 1, kLanguageNeutral, kResourceCodePage, manifest},
        };
        // The section is laid out for the address that next_section_rva gives, then appended to
        // the parsed stub.
        byte_buffer section = build_resource_section(resources, next_section_rva(image));
        if (!append_resource_section(&image, section, &error)) {
            std::fprintf(stderr, "finished_image_seeds: %s\n", error.c_str());
            return 1;
        }
        // Once an earlier seed has failed, the image is not written either.
        ok = ok && write_seed(directory + "/image", 0, image.bytes);
    }
    // Any failed write gives one message and status 1, unlike the usage error's 2.
    if (!ok) {
        std::fprintf(stderr, "finished_image_seeds: cannot write into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
