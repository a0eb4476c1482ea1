#include "resources/version_block.h"

#include <vector>

#include "tools/text_encoding.h"

namespace {

constexpr uint16_t kNodeTypeData = 0;
constexpr uint16_t kNodeTypeText = 1;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 52;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr uint32_t kOperatingSystemWindows32 = 0x4;  // VOS__WINDOWS32
constexpr uint32_t kFileTypeApplication = 1;         // VFT_APP
constexpr char kStringTableKey[] = "000004b0";       // language neutral, UTF-16
constexpr uint16_t kTranslationLanguage = 0x0000;
constexpr uint16_t kTranslationCodePage = 0x04B0;

// The keys of the string table, in the order they are written.
const char* const kStringKeys[] = {
    "CompanyName", "ProductName", "FileDescription", "LegalCopyright",
    "ProductVersion", "FileVersion", "OriginalFilename", "InternalName",
};
constexpr size_t kStringKeyCount = sizeof kStringKeys / sizeof kStringKeys[0];

// Writes one node: header, key, value, children, each part on a 4-byte
// boundary. wLength excludes the node's own trailing padding; the next
// sibling pads before it starts.
struct node_writer {
    byte_buffer* out;
    size_t start;

    node_writer(byte_buffer* out_, const std::string& key, uint16_t type, uint16_t value_length)
        : out(out_) {
        pad_to(out, 4);
        start = out->size();
        append_u16(out, 0);  // wLength, set by finish()
        append_u16(out, value_length);
        append_u16(out, type);
        append_utf16(out, ascii_to_utf16(key));
        append_u16(out, 0);
        pad_to(out, 4);
    }
    void finish() { put_le(out, start, out->size() - start, 2); }
};

void write_string(byte_buffer* out, const std::string& key, const std::u16string& value) {
    // The value length counts bytes, terminator included.
    node_writer node(out, key, kNodeTypeText, static_cast<uint16_t>(2 * (value.size() + 1)));
    append_utf16(out, value);
    append_u16(out, 0);
    node.finish();
}

}  // namespace

bool parse_version_numbers(const std::string& text, version_numbers* numbers) {
    size_t part = 0;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) numbers->part[i] = 0;
    while (true) {
        if (part == 4 || at >= text.size() || text[at] < '0' || text[at] > '9') return false;
        uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[at] - '0');
            if (value > 0xFFFF) return false;
            ++at;
        }
        numbers->part[part++] = static_cast<uint16_t>(value);
        if (at == text.size()) return true;
        if (text[at] != '.') return false;
        ++at;
    }
}

std::string version_text(const version_numbers& numbers) {
    return std::to_string(numbers.part[0]) + "." + std::to_string(numbers.part[1]) + "." +
           std::to_string(numbers.part[2]) + "." + std::to_string(numbers.part[3]);
}

std::string file_description(const version_strings& strings) {
    return strings.product + " by " + strings.company + " & " + strings.description_credit;
}

bool build_version_block(const version_strings& strings, byte_buffer* block, std::string* error) {
    std::string version = version_text(strings.version);
    const std::string values[kStringKeyCount] = {
        strings.company, strings.product, file_description(strings), strings.legal_copyright,
        version, version, strings.original_filename, strings.product,
    };
    std::u16string wide_values[kStringKeyCount];
    for (size_t i = 0; i < kStringKeyCount; ++i) {
        if (!utf8_to_utf16(values[i], &wide_values[i])) {
            *error = std::string("the text for ") + kStringKeys[i] + " is not valid UTF-8";
            return false;
        }
    }
    const version_numbers& v = strings.version;
    uint32_t most_significant = (uint32_t{v.part[0]} << 16) | v.part[1];
    uint32_t least_significant = (uint32_t{v.part[2]} << 16) | v.part[3];

    byte_buffer& out = *block;
    out.clear();
    node_writer root(&out, "VS_VERSION_INFO", kNodeTypeData, kFixedInfoSize);
    append_u32(&out, kFixedInfoSignature);
    append_u32(&out, 0);  // structure version
    append_u32(&out, most_significant);   // file version
    append_u32(&out, least_significant);
    append_u32(&out, most_significant);   // product version
    append_u32(&out, least_significant);
    append_u32(&out, kFileFlagsMask);
    append_u32(&out, 0);  // file flags
    append_u32(&out, kOperatingSystemWindows32);
    append_u32(&out, kFileTypeApplication);
    append_u32(&out, 0);  // file subtype
    append_u32(&out, 0);  // file date, most significant
    append_u32(&out, 0);  // file date, least significant

    node_writer string_info(&out, "StringFileInfo", kNodeTypeText, 0);
    node_writer table(&out, kStringTableKey, kNodeTypeText, 0);
    for (size_t i = 0; i < kStringKeyCount; ++i) write_string(&out, kStringKeys[i], wide_values[i]);
    table.finish();
    string_info.finish();

    node_writer variable_info(&out, "VarFileInfo", kNodeTypeText, 0);
    node_writer translation(&out, "Translation", kNodeTypeData, 4);
    append_u16(&out, kTranslationLanguage);
    append_u16(&out, kTranslationCodePage);
    translation.finish();
    variable_info.finish();
    root.finish();
    return true;
}

// ---------------------------------------------------------------- checking

namespace {

struct version_node {
    size_t offset;
    uint16_t length;
    uint16_t value_length;
    uint16_t type;
    std::string key;  // for display; keys are ASCII
    size_t value_offset;
    std::vector<version_node> children;
};

// Parses the node at `offset`, bounded by `end`. A text node with a value is
// a string: its value runs to the end of the node and it has no children.
// Other nodes' children start on 4-byte boundaries behind their value.
bool parse_node(const byte_buffer& block, size_t offset, size_t end, version_node* node, std::string* error) {
    if (!range_fits(end, offset, 6)) {
        *error = "node header at " + hex_text(offset) + " runs past its parent";
        return false;
    }
    node->offset = offset;
    node->length = le16(&block[offset]);
    node->value_length = le16(&block[offset + 2]);
    node->type = le16(&block[offset + 4]);
    if (node->length < 6 || !range_fits(end, offset, node->length)) {
        *error = "node at " + hex_text(offset) + " has length " + std::to_string(node->length) +
                 ", which does not fit its parent";
        return false;
    }
    size_t node_end = offset + node->length;
    size_t at = offset + 6;
    node->key.clear();
    while (true) {
        if (at + 2 > node_end) {
            *error = "key of node at " + hex_text(offset) + " has no terminator";
            return false;
        }
        uint16_t unit = le16(&block[at]);
        at += 2;
        if (unit == 0) break;
        node->key.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    node->value_offset = align_up(at, 4);
    node->children.clear();
    if (node->type == kNodeTypeText && node->value_length != 0) return true;
    size_t value_end = node->value_offset + node->value_length;
    if (node->value_length != 0 && value_end > node_end) {
        *error = "value of node " + node->key + " runs past the node";
        return false;
    }
    size_t child = align_up(node->value_length != 0 ? value_end : at, 4);
    while (child < node_end) {
        version_node next;
        if (!parse_node(block, child, node_end, &next, error)) return false;
        child = align_up(child + next.length, 4);
        node->children.push_back(std::move(next));
    }
    return true;
}

std::u16string text_value(const byte_buffer& block, const version_node& node) {
    std::u16string text;
    size_t end = node.offset + node.length;
    for (size_t at = node.value_offset; at + 2 <= end; at += 2) {
        char16_t unit = le16(&block[at]);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

void check_node_shape(const version_node& node, const std::string& name, uint16_t type, check_report* report) {
    report->expect(node.offset % 4 == 0 && node.value_offset % 4 == 0, "version block: " + name + " alignment",
                   "node and value on 4-byte boundaries" +
                       std::string(node.offset % 4 == 0 && node.value_offset % 4 == 0 ? "" : ", found otherwise"));
    report->expect_value("version block: " + name + " node type", type, node.type);
}

uint32_t value_u32(const byte_buffer& block, const version_node& node, size_t index) {
    return le32(&block[node.value_offset + 4 * index]);
}

}  // namespace

void check_version_block(const byte_buffer& block, const version_expectations& expected, check_report* report) {
    version_node root;
    std::string error;
    if (!parse_node(block, 0, block.size(), &root, &error)) {
        report->expect(false, "version block: structure", error);
        return;
    }
    report->expect_text("version block: root key", "VS_VERSION_INFO", root.key);
    check_node_shape(root, "root", kNodeTypeData, report);
    report->expect_count("version block: fixed information length", kFixedInfoSize, root.value_length);
    report->expect_count("version block: length", block.size(), root.length);
    // A text root skips the value's bounds check in the parse: the fixed
    // information must still lie inside the root before it is read.
    if (root.value_length != kFixedInfoSize) return;
    if (root.value_offset + kFixedInfoSize > root.offset + root.length) {
        report->expect(false, "version block: fixed information", "runs past the root node");
        return;
    }

    const char* const kFixedNames[] = {
        "signature", "structure version", "file version (high)", "file version (low)",
        "product version (high)", "product version (low)", "file flags mask", "file flags",
        "operating system", "file type", "file subtype", "file date (high)", "file date (low)",
    };
    version_numbers numbers = {};
    bool version_given = !expected.version.empty() && parse_version_numbers(expected.version, &numbers);
    if (!expected.version.empty() && !version_given) {
        report->expect(false, "version block: expected version", "\"" + expected.version + "\" is not a version");
    }
    uint32_t file_ms = value_u32(block, root, 2);
    uint32_t file_ls = value_u32(block, root, 3);
    uint32_t most = version_given ? (uint32_t{numbers.part[0]} << 16) | numbers.part[1] : file_ms;
    uint32_t least = version_given ? (uint32_t{numbers.part[2]} << 16) | numbers.part[3] : file_ls;
    const uint32_t kFixedValues[] = {
        kFixedInfoSignature, 0, most, least, most, least, kFileFlagsMask, 0,
        kOperatingSystemWindows32, kFileTypeApplication, 0, 0, 0,
    };
    for (size_t i = 0; i < 13; ++i) {
        report->expect_value(std::string("version block: ") + kFixedNames[i], kFixedValues[i], value_u32(block, root, i));
    }
    version_numbers fixed = {{static_cast<uint16_t>(file_ms >> 16), static_cast<uint16_t>(file_ms),
                              static_cast<uint16_t>(file_ls >> 16), static_cast<uint16_t>(file_ls)}};
    std::string fixed_text = version_text(fixed);

    bool two_children = root.children.size() == 2;
    report->expect(two_children, "version block: children", two_children ? "StringFileInfo, VarFileInfo"
        : "StringFileInfo, VarFileInfo expected, " + std::to_string(root.children.size()) + " nodes found");
    if (!two_children) return;

    const version_node& string_info = root.children[0];
    report->expect_text("version block: first child", "StringFileInfo", string_info.key);
    check_node_shape(string_info, "StringFileInfo", kNodeTypeText, report);
    report->expect_count("version block: StringFileInfo value length", 0, string_info.value_length);
    bool one_table = string_info.children.size() == 1;
    report->expect(one_table, "version block: string tables",
                   one_table ? "one" : std::to_string(string_info.children.size()) + " found, one expected");
    if (one_table) {
        const version_node& table = string_info.children[0];
        report->expect_text("version block: string table key", kStringTableKey, table.key);
        check_node_shape(table, "string table", kNodeTypeText, report);
        report->expect_count("version block: string table value length", 0, table.value_length);
        std::string keys_found;
        std::string keys_wanted;
        for (const version_node& s : table.children) keys_found += (keys_found.empty() ? "" : ",") + s.key;
        for (const char* key : kStringKeys) keys_wanted += (keys_wanted.empty() ? "" : ",") + std::string(key);
        report->expect_text("version block: string keys in order", keys_wanted, keys_found);

        std::string values[kStringKeyCount];
        for (size_t i = 0; i < table.children.size() && i < kStringKeyCount; ++i) {
            const version_node& s = table.children[i];
            std::u16string value = text_value(block, s);
            values[i] = utf16_to_utf8(value);
            check_node_shape(s, s.key, kNodeTypeText, report);
            // Counted in bytes with the terminator, not in characters.
            report->expect_count("version block: " + s.key + " value length", 2 * (value.size() + 1), s.value_length);
        }
        const std::string& company = values[0];
        const std::string& product = values[1];
        if (!expected.company.empty()) report->expect_text("version block: CompanyName", expected.company, company);
        if (!expected.product.empty()) report->expect_text("version block: ProductName", expected.product, product);
        std::string description_start = product + " by " + company + " & ";
        bool description_holds = values[2].size() > description_start.size() &&
                                 values[2].compare(0, description_start.size(), description_start) == 0;
        report->expect(description_holds, "version block: FileDescription",
                       "\"" + description_start + "<credit>\"" +
                           (description_holds ? "" : " expected, \"" + values[2] + "\" found"));
        report->expect(!values[3].empty(), "version block: LegalCopyright", values[3].empty() ? "empty" : "present");
        report->expect_text("version block: ProductVersion", fixed_text, values[4]);
        report->expect_text("version block: FileVersion", fixed_text, values[5]);
        if (!expected.original_filename.empty()) {
            report->expect_text("version block: OriginalFilename", expected.original_filename, values[6]);
        }
        report->expect_text("version block: InternalName", product, values[7]);
    }

    const version_node& variable_info = root.children[1];
    report->expect_text("version block: second child", "VarFileInfo", variable_info.key);
    check_node_shape(variable_info, "VarFileInfo", kNodeTypeText, report);
    bool one_variable = variable_info.children.size() == 1;
    report->expect(one_variable, "version block: variables",
                   one_variable ? "one" : std::to_string(variable_info.children.size()) + " found, one expected");
    if (one_variable) {
        const version_node& translation = variable_info.children[0];
        report->expect_text("version block: variable key", "Translation", translation.key);
        check_node_shape(translation, "Translation", kNodeTypeData, report);
        report->expect_count("version block: Translation value length", 4, translation.value_length);
        if (translation.value_length == 4) {
            report->expect_value("version block: Translation", (uint32_t{kTranslationCodePage} << 16) | kTranslationLanguage,
                                 value_u32(block, translation, 0));
        }
    }
}
