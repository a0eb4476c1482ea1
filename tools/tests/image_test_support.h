// Finished images made from the synthetic stub with the default build inputs.
#pragma once

#include "tools/byte_buffer.h"
#include "tools/finished_image.h"
#include "resources/version_block.h"

image_inputs default_image_inputs();
version_expectations default_expectations();
// "KAX", two small entries, end marker and tail.
byte_buffer small_attached_data(const std::string& first_content = "application");
// The synthetic stub with the five resources; fails the test on error.
pe_image finished_image(const byte_buffer& attached_data);
