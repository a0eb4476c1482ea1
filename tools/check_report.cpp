/*
 * Formats the expected and found values for the report's typed checks. Each check adds one line
 * whose detail shows only the expected value when the two match, and "X expected, Y found" when
 * they differ, in hexadecimal, quoted text or decimal.
 */
#include "tools/check_report.h"

#include <cstdio>

std::string hex_text(uint64_t value) {
    char text[32];
    // Uppercase digits without padding, so 0x022E prints as 0x22E; 32 chars hold any 64-bit value.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

void check_report::expect_value(const std::string& setting, uint64_t expected, uint64_t found) {
    if (expected == found) {
        expect(true, setting, hex_text(expected));
    } else {
        expect(false, setting, hex_text(expected) + " expected, " + hex_text(found) + " found");
    }
}

void check_report::expect_text(const std::string& setting, const std::string& expected, const std::string& found) {
    if (expected == found) {
        expect(true, setting, "\"" + expected + "\"");
    } else {
        expect(false, setting, "\"" + expected + "\" expected, \"" + found + "\" found");
    }
}

void check_report::expect_count(const std::string& setting, uint64_t expected, uint64_t found) {
    if (expected == found) {
        expect(true, setting, std::to_string(expected));
    } else {
        expect(false, setting, std::to_string(expected) + " expected, " + std::to_string(found) + " found");
    }
}
