/*
 * Checks one UTF-16 path component against Windows naming rules and folds names to one case.
 * windows_component_problem returns the first problem it meets, or an empty string; it uses
 * windows_folded_name so device names match in any case.
 */
#include "tools/windows_names.h"

#include "tools/text_encoding.h"

namespace {

const char* const kReservedNames[] = {
    "CON", "PRN", "AUX", "NUL",
    "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Shifts lowercase units in each listed range by a fixed offset and returns any other unit
// unchanged, e.g. u'a' (0x61) becomes u'A' (0x41).
char16_t upper_case(char16_t unit) {
    // ASCII, Latin-1, Greek and Cyrillic: the letters payload names use.
    if (unit >= u'a' && unit <= u'z') return unit - 0x20;
    if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return unit - 0x20;
    if (unit >= 0x3B1 && unit <= 0x3C9 && unit != 0x3C2) return unit - 0x20;
    if (unit >= 0x430 && unit <= 0x44F) return unit - 0x20;
    // This range uses its own offset of 0x50, so 0x451 becomes 0x401.
    if (unit >= 0x450 && unit <= 0x45F) return unit - 0x50;
    return unit;
}

}  // namespace

std::u16string windows_folded_name(const std::u16string& name) {
    std::u16string folded = name;
    for (char16_t& unit : folded) unit = upper_case(unit);
    return folded;
}

std::string windows_component_problem(const std::u16string& component) {
    if (component.empty()) return "empty path component";
    if (component == u"." || component == u"..") return "\"" + utf16_to_utf8(component) + "\" component";
    for (char16_t unit : component) {
        if (unit < 0x20) return "control character in the name";
        if (unit == u'<' || unit == u'>' || unit == u':' || unit == u'"' || unit == u'/' || unit == u'\\' ||
            unit == u'|' || unit == u'?' || unit == u'*') {
            // Every unit in this list is ASCII, so the cast to char keeps it intact.
            return std::string("character '") + static_cast<char>(unit) + "' is not allowed in Windows names";
        }
    }
    // The component is non-empty here, because the empty case returned first.
    char16_t last = component.back();
    if (last == u'.' || last == u' ') {
        return std::string("Windows drops the trailing ") + (last == u'.' ? "dot" : "space") + " of a name";
    }
    // Device names are reserved with any extension, and with spaces before it.
    std::u16string stem = component.substr(0, component.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.pop_back();
    // "con .txt" gives "con ", trimmed to "con", folded to "CON", which matches.
    std::u16string folded = windows_folded_name(stem);
    for (const char* reserved : kReservedNames) {
        if (folded == ascii_to_utf16(reserved)) {
            return "\"" + std::string(reserved) + "\" is a reserved device name on Windows";
        }
    }
    return "";
}
