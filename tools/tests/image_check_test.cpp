// The check of a finished image: it holds on what the writer makes and
// fails, naming the setting, on each of a table of small corruptions.
#include <gtest/gtest.h>

#include <functional>

#include "image_test_support.h"
#include "synthetic_stub.h"
#include "tools/image_check.h"
#include "tools/resource_section.h"
#include "tools/text_encoding.h"

namespace {

// Runs check_image with the default expectations unless others are given.
check_report checked(const pe_image& image, const version_expectations& expected = default_expectations()) {
    check_report report;
    check_image(image, expected, &report);
    return report;
}

// Joins each failing line as "setting: detail", so tests can match a setting by prefix.
std::vector<std::string> failing_settings(const check_report& report) {
    std::vector<std::string> settings;
    for (const check_line& line : report.lines) {
        if (!line.holds) settings.push_back(line.setting + ": " + line.detail);
    }
    return settings;
}

// File offset of a numbered resource's data; records a test failure and returns 0 when it is
// missing.
size_t resource_offset(const pe_image& image, uint16_t type, uint16_t id) {
    std::vector<resource_found> found;
    std::string error;
    EXPECT_TRUE(read_resources(image, &found, &error)) << error;
    const resource_found* r = find_resource(found, type, id);
    EXPECT_NE(r, nullptr);
    return r == nullptr ? 0 : r->file_offset;
}

size_t resource_size(const pe_image& image, uint16_t type, uint16_t id) {
    std::vector<resource_found> found;
    std::string error;
    read_resources(image, &found, &error);
    return find_resource(found, type, id)->size;
}

// Where a UTF-16 key of the version block lies in the image.
size_t version_key_offset(const pe_image& image, const std::string& key) {
    byte_buffer pattern;
    append_utf16(&pattern, ascii_to_utf16(key));
    // The first occurrence is taken; the spoilers count their offsets from the start of the key's
    // characters.
    auto at = std::search(image.bytes.begin(), image.bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, image.bytes.end()) << key;
    return static_cast<size_t>(at - image.bytes.begin());
}

// `offset` is counted from the optional header's start; `width` bytes are written little-endian.
void set_optional(pe_image* image, size_t offset, uint64_t value, int width) {
    put_le(&image->bytes, image->optional_header_offset + offset, value, width);
}

// Rebuilds from the stub and lets `change` edit the resource list before writing, for corruptions
// that must go through the writer rather than through patched bytes.
pe_image image_with_resources(const std::function<void(std::vector<resource>*)>& change) {
    pe_image image;
    std::string error;
    std::vector<resource> resources;
    EXPECT_TRUE(parse_pe_image(synthetic_stub(), &image, &error));
    EXPECT_TRUE(make_image_resources(default_image_inputs(), small_attached_data(), &resources, &error));
    change(&resources);
    EXPECT_TRUE(write_resources(&image, resources, &error)) << error;
    return image;
}

// The first resource of `type`, or null.
resource* resource_of(std::vector<resource>* resources, uint16_t type) {
    for (resource& r : *resources) {
        if (r.type == type) return &r;
    }
    return nullptr;
}

// An untouched written image passes every check, and the report covers more than 100 settings.
TEST(image_check, holds_on_a_written_image) {
    check_report report = checked(finished_image(small_attached_data()));
    EXPECT_TRUE(report.all_hold()) << testing::PrintToString(failing_settings(report));
    EXPECT_GT(report.lines.size(), 100u);
}

struct corruption {
    const char* setting;  // the setting the check must name
    std::function<void(pe_image*)> spoil;
};

// Each case spoils a fresh finished image, and some failing line must start with the case's
// setting and a colon; other settings may fail as well.
TEST(image_check, names_the_setting_each_corruption_breaks) {
    namespace oh = optional_header;
    const corruption cases[] = {
        {"Machine", [](pe_image* i) { put_le(&i->bytes, i->file_header_offset, 0x14C, 2); }},
        {"Characteristics", [](pe_image* i) { put_le(&i->bytes, i->file_header_offset + 18, 0x022F, 2); }},
        {"Subsystem", [](pe_image* i) { set_optional(i, oh::kSubsystem, 3, 2); }},
        {"MajorSubsystemVersion", [](pe_image* i) { set_optional(i, oh::kMajorSubsystemVersion, 6, 2); }},
        {"MinorOperatingSystemVersion", [](pe_image* i) { set_optional(i, oh::kMinorOperatingSystemVersion, 1, 2); }},
        {"MajorImageVersion", [](pe_image* i) { set_optional(i, oh::kMajorImageVersion, 1, 2); }},
        {"DllCharacteristics", [](pe_image* i) { set_optional(i, oh::kDllCharacteristics, 0x4160, 2); }},
        {"ImageBase", [](pe_image* i) { set_optional(i, oh::kImageBase, 0x400000, 8); }},
        {"FileAlignment", [](pe_image* i) { set_optional(i, oh::kFileAlignment, 0x1000, 4); }},
        {"SizeOfStackReserve", [](pe_image* i) { set_optional(i, oh::kSizeOfStackReserve, 0x100000, 8); }},
        {"SizeOfHeapCommit", [](pe_image* i) { set_optional(i, oh::kSizeOfHeapCommit, 0x2000, 8); }},
        {"SizeOfImage", [](pe_image* i) { set_optional(i, oh::kSizeOfImage, 0x5000, 4); }},
        {"data directory: debug", [](pe_image* i) { set_optional(i, oh::kDataDirectories + 8 * 6, 0x2000, 4);
                                                    set_optional(i, oh::kDataDirectories + 8 * 6 + 4, 28, 4); }},
        {"data directory: exception", [](pe_image* i) { set_optional(i, oh::kDataDirectories + 8 * 3, 0, 8); }},
        {"resource section file offset", [](pe_image* i) {
             // Slide the section's raw data 0x200 bytes down into the padding before it.
             size_t header = i->section_table_offset + 3 * kSectionHeaderSize;
             uint32_t raw = i->sections[3].raw_offset;
             // Erases the 0x200 bytes before the raw data, so the data moves down and the file
             // shrinks; offset 20 of a section header is its raw-data pointer, updated in both the
             // bytes and the parsed copy.
             i->bytes.erase(i->bytes.begin() + raw - 0x200, i->bytes.begin() + raw);
             put_le(&i->bytes, header + 20, raw - 0x200, 4);
             i->sections[3].raw_offset = raw - 0x200;
         }},
        {"thread-local storage: callbacks", [](pe_image* i) { put_le(&i->bytes, 0x600 + 0x258, 0, 8); }},
        {"thread-local storage: template", [](pe_image* i) {
             // A template end 4 GiB beyond its start: never read, just refused.
             put_le(&i->bytes, 0x600 + 0x208, 0x140000000ull + 0x2000 + 0x248 + (1ull << 32), 8);
         }},
        {"imported libraries", [](pe_image* i) {
             std::string user = "USER32.dll";
             // Copies the ten characters over the stub's bytes at a fixed offset; no terminator is
             // written.
             std::copy(user.begin(), user.end(), i->bytes.begin() + 0x600 + 0x140);
         }},
        {"manifest: content", [](pe_image* i) { i->bytes[resource_offset(*i, 24, 1) + 100] ^= 0x20; }},
        {"version block: structure version", [](pe_image* i) {
             // The fixed block starts 34 bytes after the key: 15 UTF-16 characters plus terminator
             // are 32 bytes, the key sits 6 bytes into its node (38), and padding to 4 gives 40.
             // Its structure version is 4 bytes in.
             put_le(&i->bytes, version_key_offset(*i, "VS_VERSION_INFO") + 34 + 4, 0x00010000, 4);
         }},
        {"version block: CompanyName value length", [](pe_image* i) {
             put_le(&i->bytes, version_key_offset(*i, "CompanyName") - 4, 11, 2);  // characters, not bytes
         }},
        {"version block: StringFileInfo node type", [](pe_image* i) {
             // A node's header sits just before its key: total length at -6, value length at -4,
             // node type at -2.
             put_le(&i->bytes, version_key_offset(*i, "StringFileInfo") - 2, 0, 2);
         }},
        {"version block: Translation node type", [](pe_image* i) {
             put_le(&i->bytes, version_key_offset(*i, "Translation") - 2, 1, 2);
         }},
        {"version block: string table key", [](pe_image* i) { i->bytes[version_key_offset(*i, "000004b0") + 6] = '9'; }},
        {"version block: file type", [](pe_image* i) {
             // The file type lies 36 bytes into the fixed block.
             put_le(&i->bytes, version_key_offset(*i, "VS_VERSION_INFO") + 34 + 36, 2, 4);  // a DLL
         }},
        {"icon image: width", [](pe_image* i) { put_le(&i->bytes, resource_offset(*i, 3, 1) + 4, 176, 4); }},
        {"icon group: bits per pixel", [](pe_image* i) { put_le(&i->bytes, resource_offset(*i, 14, 1) + 12, 24, 2); }},
        {"attached data: entries", [](pe_image* i) { i->bytes[resource_offset(*i, 10, 27) + 2] = 'Y'; }},
        {"attached data: tail", [](pe_image* i) {
             size_t end = resource_offset(*i, 10, 27) + resource_size(*i, 10, 27);
             // Flips a bit 8 bytes before the attached data's end.
             i->bytes[end - 8] ^= 8;
         }},
        {"resource 24/1: language", [](pe_image* i) {
             *i = image_with_resources([](std::vector<resource>* r) { resource_of(r, 24)->language = 0x409; });
         }},
        {"resource 16/1: code page", [](pe_image* i) {
             *i = image_with_resources([](std::vector<resource>* r) { resource_of(r, 16)->code_page = 0; });
         }},
        {"resources: count", [](pe_image* i) {
             *i = image_with_resources([](std::vector<resource>* r) { r->push_back({10, 28, 0, 1252, {1, 2}}); });
         }},
        {"resource icon group (14/1)", [](pe_image* i) {
             *i = image_with_resources([](std::vector<resource>* r) { resource_of(r, 14)->id = 2; });
         }},
    };
    for (const corruption& c : cases) {
        SCOPED_TRACE(c.setting);
        pe_image image = finished_image(small_attached_data());
        c.spoil(&image);
        std::vector<std::string> failures = failing_settings(checked(image));
        bool named = false;
        // rfind from position 0 tests whether the failure starts with the setting and a colon.
        for (const std::string& failure : failures) named |= failure.rfind(std::string(c.setting) + ":", 0) == 0;
        EXPECT_TRUE(named) << testing::PrintToString(failures);
    }
}

// The image is written with the default inputs, so a differing expected value must fail, and the
// first failing line must name that setting.
TEST(image_check, compares_the_names_and_version_it_is_given) {
    pe_image image = finished_image(small_attached_data());
    const struct {
        version_expectations expected;
        const char* setting;
    } cases[] = {
        {{"Other", "", "", ""}, "version block: CompanyName"},
        {{"", "Other", "", ""}, "version block: ProductName"},
        {{"", "", "1.2", ""}, "version block: file version (high)"},
        {{"", "", "", "Other.exe"}, "version block: OriginalFilename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::vector<std::string> failures = failing_settings(checked(image, c.expected));
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures[0].rfind(std::string(c.setting) + ":", 0), 0u) << failures[0];
    }
}

}  // namespace
