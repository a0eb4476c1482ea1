/*
 * Builds a 0xC00-byte PE32+ image in memory, with headers in the first 0x400 bytes and then .text,
 * .rdata and .reloc at the file offsets and RVAs fixed below. The DOS and PE headers are written
 * through the offsets from pe_image.h, then the section table, then the directory contents. Within
 * a section, file offset and RVA differ by a constant: raw kDataRaw + x is RVA kDataRva + x.
 */
#include "synthetic_stub.h"

#include <cstring>

#include "tools/pe_image.h"

namespace {

constexpr uint64_t kImageBase = 0x140000000;
constexpr uint32_t kHeadersSize = 0x400;
constexpr uint32_t kTextRva = 0x1000, kTextRaw = 0x400;
constexpr uint32_t kDataRva = 0x2000, kDataRaw = 0x600, kDataSize = 0x400;
constexpr uint32_t kRelocRva = 0x3000, kRelocRaw = 0xA00;
constexpr uint32_t kSectionRawSize = 0x200;

void put(byte_buffer* b, size_t at, uint64_t value, int width) { put_le(b, at, value, width); }

// Fills one 40-byte section header. The name goes unterminated into the first 8 bytes, followed by
// the virtual size, RVA, raw size and file offset, with the characteristics at 36; the fields in
// between stay zero.
void put_section(byte_buffer* b, size_t at, const char* name, uint32_t rva, uint32_t size, uint32_t raw,
                 uint32_t raw_size, uint32_t characteristics) {
    std::memcpy(&(*b)[at], name, std::strlen(name));
    put(b, at + 8, size, 4);
    put(b, at + 12, rva, 4);
    put(b, at + 16, raw_size, 4);
    put(b, at + 20, raw, 4);
    put(b, at + 36, characteristics, 4);
}

}  // namespace

byte_buffer synthetic_stub() {
    // The buffer ends where the .reloc section's raw data ends, and the zero fill covers every
    // field not set below.
    byte_buffer b(kRelocRaw + kSectionRawSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    const size_t pe = 0x80;
    // The offset of the PE signature goes at 0x3C, and the signature itself is placed at 0x80.
    put(&b, 0x3C, pe, 4);
    b[pe] = 'P';
    b[pe + 1] = 'E';
    const size_t file = pe + 4;
    put(&b, file + file_header::kMachine, 0x8664, 2);
    put(&b, file + file_header::kNumberOfSections, 3, 2);
    put(&b, file + file_header::kSizeOfOptionalHeader, 240, 2);
    put(&b, file + file_header::kCharacteristics, 0x022E, 2);
    const size_t opt = file + file_header::kSize;
    namespace oh = optional_header;
    put(&b, opt + oh::kMagic, kPe32PlusMagic, 2);
    put(&b, opt + 16, kTextRva, 4);  // entry point
    put(&b, opt + oh::kImageBase, kImageBase, 8);
    put(&b, opt + oh::kSectionAlignment, 0x1000, 4);
    put(&b, opt + oh::kFileAlignment, 0x200, 4);
    put(&b, opt + oh::kMajorOperatingSystemVersion, 4, 2);
    put(&b, opt + oh::kMajorSubsystemVersion, 5, 2);
    put(&b, opt + oh::kMinorSubsystemVersion, 2, 2);
    put(&b, opt + oh::kSizeOfImage, 0x4000, 4);
    put(&b, opt + oh::kSizeOfHeaders, kHeadersSize, 4);
    put(&b, opt + oh::kCheckSum, 0x1234, 4);
    put(&b, opt + oh::kSubsystem, 2, 2);
    put(&b, opt + oh::kDllCharacteristics, 0x0160, 2);
    put(&b, opt + oh::kSizeOfStackReserve, 0x200000, 8);
    put(&b, opt + oh::kSizeOfStackCommit, 0x1000, 8);
    put(&b, opt + oh::kSizeOfHeapReserve, 0x100000, 8);
    put(&b, opt + oh::kSizeOfHeapCommit, 0x1000, 8);
    put(&b, opt + oh::kNumberOfRvaAndSizes, 16, 4);
    auto directory = [&](int index, uint32_t rva, uint32_t size) {
        put(&b, opt + oh::kDataDirectories + 8 * index, rva, 4);
        put(&b, opt + oh::kDataDirectories + 8 * index + 4, size, 4);
    };
    // The section table follows the 240-byte optional header, matching the size written into the
    // file header.
    const size_t table = opt + 240;
    put_section(&b, table, ".text", kTextRva, 0x10, kTextRaw, kSectionRawSize, 0x60000020);
    put_section(&b, table + 40, ".rdata", kDataRva, kDataSize, kDataRaw, kDataSize, 0xC0000040);
    put_section(&b, table + 80, ".reloc", kRelocRva, 0x0C, kRelocRaw, kSectionRawSize, 0x42000040);
    b[kTextRaw] = 0xC3;  // ret

    // .rdata: imports of three libraries, their address table, TLS and unwind data.
    const char* const libraries[] = {"KERNEL32.dll", "msvcrt.dll", "SHELL32.dll"};
    for (int i = 0; i < 3; ++i) {
        // Import descriptors are 20 bytes each. Each one gets its name at 0x100 + 0x20*i and an
        // 8-byte address-table slot at 0x180 + 8*i that is left zero. The directory size 80 covers
        // the three descriptors plus a fourth left zero.
        size_t descriptor = kDataRaw + 20 * i;
        uint32_t name_rva = kDataRva + 0x100 + 0x20 * i;
        std::memcpy(&b[kDataRaw + 0x100 + 0x20 * i], libraries[i], std::strlen(libraries[i]));
        put(&b, descriptor + 12, name_rva, 4);
        put(&b, descriptor + 16, kDataRva + 0x180 + 8 * i, 4);  // first thunk
    }
    directory(directory_import, kDataRva, 80);
    directory(directory_import_address_table, kDataRva + 0x180, 24);
    const size_t tls = kDataRaw + 0x200;
    put(&b, tls, kImageBase + kDataRva + 0x240, 8);       // template start
    put(&b, tls + 8, kImageBase + kDataRva + 0x248, 8);   // template end: 8 bytes
    put(&b, tls + 16, kImageBase + kDataRva + 0x270, 8);  // index variable
    put(&b, tls + 24, kImageBase + kDataRva + 0x250, 8);  // callbacks
    put(&b, kDataRaw + 0x250, kImageBase + kTextRva, 8);
    put(&b, kDataRaw + 0x258, kImageBase + kTextRva, 8);
    directory(directory_tls, kDataRva + 0x200, 40);
    put(&b, kDataRaw + 0x280, kTextRva, 4);  // one unwind entry
    put(&b, kDataRaw + 0x284, kTextRva + 1, 4);
    directory(directory_exception, kDataRva + 0x280, 12);
    put(&b, kRelocRaw, kDataRva, 4);  // one relocation block
    put(&b, kRelocRaw + 4, 12, 4);
    // The top four bits of a relocation entry hold its type and the low twelve its offset within
    // the block's page, so this entry points at RVA 0x2250, the first TLS callback slot. The
    // block's 12 bytes are its 8-byte header and two 2-byte entries.
    put(&b, kRelocRaw + 8, 0xA000 | 0x250, 2);
    directory(directory_base_relocation, kRelocRva, 12);
    return b;
}
