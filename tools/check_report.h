// The result of checking an image: one line per setting, saying whether it
// holds. The checks of each resource add to one report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct check_line {
    bool holds;
    std::string setting;  // what was checked, e.g. "DllCharacteristics"
    std::string detail;   // the expected value, and what was found when it differs
};

struct check_report {
    std::vector<check_line> lines;

    void expect(bool holds, const std::string& setting, const std::string& detail) {
        lines.push_back({holds, setting, detail});
    }
    // Flags and addresses are shown in hexadecimal, counts and sizes in decimal.
    void expect_value(const std::string& setting, uint64_t expected, uint64_t found);
    void expect_count(const std::string& setting, uint64_t expected, uint64_t found);
    void expect_text(const std::string& setting, const std::string& expected, const std::string& found);

    bool all_hold() const {
        for (const check_line& line : lines) {
            if (!line.holds) return false;
        }
        return true;
    }
    // The first line that does not hold, or null.
    const check_line* first_failure() const {
        for (const check_line& line : lines) {
            if (!line.holds) return &line;
        }
        return nullptr;
    }
};

std::string hex_text(uint64_t value);
