/*
 * Builds byte strings in the attached-data layout: a "KAX" header, then entries of a terminated
 * UTF-16LE name, a 64-bit little-endian size and the data, then a two-byte zero end marker. The
 * damaged rows cut these pieces short, drop the terminator or end marker, or give sizes and names
 * that do not fit, either in the first entry or behind a complete first one.
 */
#include "damaged_payloads.h"

std::string utf16le(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string u64le(unsigned long long value) {
    std::string bytes;
    // Least significant byte first: 3000 (0x0BB8) becomes B8 0B 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

namespace {

// The terminator and the end marker are the same two zero bytes; two names keep each row's intent
// readable.
const std::string kTerminator(2, '\0');
const std::string kEndMarker(2, '\0');

std::string name_field(const std::u16string& name) { return utf16le(name) + kTerminator; }

std::string entry(const std::u16string& name, const std::string& data) {
    return name_field(name) + u64le(data.size()) + data;
}

}  // namespace

std::vector<damaged_payload> damaged_payloads(const std::string& application_dll) {
    const std::string header = "KAX";
    // The complete first entry is reused, so the "Second…" rows place their damage after an entry
    // that could be unpacked whole.
    const std::string first = entry(u"app.dll", application_dll);
    const std::string second_name = name_field(u"data\\second.txt");
    const std::string second_data = "second entry";
    // 1024 and 5000 UTF-16 units are used for over-long names; the rows expect both to be refused
    // as damage.
    std::u16string long_name(1024, u'n');
    std::u16string longer_name(5000, u'n');

    // Cuts land inside each field in turn. For example, substr(0, 7) of the 14-byte app.dll name
    // keeps 3 units and half of the fourth. CutInsideFirstData drops half the data; NoEndMarker is
    // two whole entries with no marker after them; NoResource27 carries no data at all.
    return {
        {"CutInsideHeader", std::string("KA"), expected_refusal::header},
        // Odd cut: the last code unit of the name is half there.
        {"CutInsideFirstName", header + utf16le(u"app.dll").substr(0, 7), expected_refusal::damaged},
        {"CutInsideFirstSizeField", header + name_field(u"app.dll") + u64le(application_dll.size()).substr(0, 5),
         expected_refusal::damaged},
        {"CutInsideFirstData", header + first.substr(0, first.size() - application_dll.size() / 2),
         expected_refusal::damaged},
        // Damage behind an entry that has already been written out.
        {"CutInsideSecondName", header + first + second_name.substr(0, 9), expected_refusal::damaged},
        {"CutInsideSecondSizeField", header + first + second_name + u64le(second_data.size()).substr(0, 3),
         expected_refusal::damaged},
        {"CutInsideSecondData", header + first + second_name + u64le(second_data.size()) + second_data.substr(0, 4),
         expected_refusal::damaged},
        {"NoEndMarker", header + first + entry(u"data\\second.txt", second_data), expected_refusal::damaged},
        {"NoEndMarkerNoEntries", header, expected_refusal::damaged},
        {"SizeAllOnes", header + name_field(u"app.dll") + u64le(~0ULL) + application_dll + kEndMarker,
         expected_refusal::damaged},
        {"SecondSizeAllOnes", header + first + second_name + u64le(~0ULL) + second_data + kEndMarker,
         expected_refusal::damaged},
        // The data and the end marker remain behind the field: one byte more.
        {"SizeOneMoreThanRemains",
         header + name_field(u"app.dll") + u64le(application_dll.size() + kEndMarker.size() + 1) + application_dll +
             kEndMarker,
         expected_refusal::damaged},
        {"SecondSizeOneMoreThanRemains",
         header + first + second_name + u64le(second_data.size() + kEndMarker.size() + 1) + second_data + kEndMarker,
         expected_refusal::damaged},
        {"Name1024Units", header + entry(long_name, application_dll) + kEndMarker, expected_refusal::damaged},
        {"Name5000Units", header + entry(longer_name, application_dll) + kEndMarker, expected_refusal::damaged},
        {"SecondName1024Units", header + first + entry(long_name, second_data) + kEndMarker,
         expected_refusal::damaged},
        {"NameWithoutTerminator", header + utf16le(u"app.dll"), expected_refusal::damaged},
        {"SecondNameWithoutTerminator", header + first + utf16le(u"data\\second.txt"), expected_refusal::damaged},
        {"NoResource27", std::nullopt, expected_refusal::header},
    };
}
