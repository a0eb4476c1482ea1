// The application manifest (resource 24/1) that the platform reads when the
// process is created: version 6 common controls, the supported-OS list, long
// paths and no elevation, for the launcher and the application it starts.
#pragma once

#include <string>

#include "tools/byte_buffer.h"
#include "tools/check_report.h"

// The manifest as stored: UTF-8 on one line, no declaration, no byte-order
// mark, no line end, every element name prefixed with the namespace bound to
// it on the root.
std::string application_manifest();

void check_manifest(const byte_buffer& stored, check_report* report);
