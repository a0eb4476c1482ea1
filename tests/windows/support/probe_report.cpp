/*
 * Parses text of the form "<key>:<length>:<bytes>\n", in order, into report.records. At the first
 * record that does not fit, it stops and sets well_formed to false, keeping the records read so
 * far. The lookups then scan records from the front, so repeated keys keep their order.
 */
#include "support/probe_report.h"

#include <cstdlib>

probe_report parse_probe_report(const std::string& text) {
    probe_report report;
    size_t at = 0;
    while (at < text.size()) {
        size_t key_end = text.find(':', at);
        // When there is no first colon, length_end stays npos, so the one check below covers both
        // missing colons.
        size_t length_end = key_end == std::string::npos ? key_end : text.find(':', key_end + 1);
        if (length_end == std::string::npos) {
            report.well_formed = false;
            break;
        }
        std::string key = text.substr(at, key_end - at);
        std::string length_text = text.substr(key_end + 1, length_end - key_end - 1);
        // Length text that is not a number parses as 0. For example, "a:3:xyz\n" gives key "a",
        // length 3 and value "xyz", and the next record starts at index 8.
        size_t length = std::strtoul(length_text.c_str(), nullptr, 10);
        // The byte right after the value must be '\n'. This check also keeps the substr below
        // inside the text.
        if (length_end + 1 + length + 1 > text.size() || text[length_end + 1 + length] != '\n') {
            report.well_formed = false;
            break;
        }
        report.records.emplace_back(key, text.substr(length_end + 1, length));
        at = length_end + 1 + length + 1;
    }
    return report;
}

std::vector<std::string> probe_report::all(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& [name, value] : records) {
        if (name == key) values.push_back(value);
    }
    return values;
}

std::string probe_report::value(const std::string& key) const {
    for (const auto& [name, value] : records) {
        if (name == key) return value;
    }
    return "<absent>";
}

bool probe_report::has(const std::string& key) const {
    for (const auto& [name, value] : records) {
        if (name == key) return true;
    }
    return false;
}
