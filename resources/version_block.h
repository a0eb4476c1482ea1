// The version block (the platform's VS_VERSIONINFO tree) that file-information
// queries read: written from the build inputs, and checked node by node.
#pragma once

#include <cstdint>
#include <string>

#include "tools/byte_buffer.h"
#include "tools/check_report.h"

struct version_numbers {
    uint16_t part[4];
};

// "1.1.0" -> 1.1.0.0: one to four numbers of 0 to 65535, missing ones zero.
bool parse_version_numbers(const std::string& text, version_numbers* numbers);
// "1.1.0.0"
std::string version_text(const version_numbers& numbers);

struct version_strings {
    std::string company;
    std::string product;
    std::string description_credit;  // follows "<product> by <company> & "
    std::string legal_copyright;
    std::string original_filename;   // the finished image's file name
    version_numbers version;
};

// The FileDescription string made of product, company and credit.
std::string file_description(const version_strings& strings);

// The whole block, as stored in resource 16/1. Text is UTF-8 here and UTF-16
// in the block; false when a text is not valid UTF-8.
bool build_version_block(const version_strings& strings, byte_buffer* block, std::string* error);

// What a check compares the block with: any of the texts may be empty, and
// is then only checked for consistency with the others.
struct version_expectations {
    std::string company;
    std::string product;
    std::string version;  // "1.1.0" or "1.1.0.0"
    std::string original_filename;
};

void check_version_block(const byte_buffer& block, const version_expectations& expected, check_report* report);
