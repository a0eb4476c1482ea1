// Checking a finished image: the header settings the launcher relies on, the
// data directories, the imported libraries, the section layout the writer
// keeps, and the five resources with their contents.
#pragma once

#include "tools/check_report.h"
#include "tools/pe_image.h"
#include "resources/version_block.h"

void check_image(const pe_image& image, const version_expectations& expected, check_report* report);
