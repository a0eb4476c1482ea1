// Reads what the probe application wrote: records "<key>:<length>:<bytes>".
#pragma once

#include <string>
#include <utility>
#include <vector>

struct probe_report {
    std::vector<std::pair<std::string, std::string>> records;
    // False when the text is not a clean sequence of records.
    bool well_formed = true;

    std::vector<std::string> all(const std::string& key) const;
    // The first value of `key`, or "<absent>".
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const;
};

probe_report parse_probe_report(const std::string& text);
