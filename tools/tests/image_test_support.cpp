/*
 * Builds the fixtures shared by the image tests: fixed build inputs and matching expectations, a
 * small packed folder, and a finished image made from the synthetic stub. Failures are reported
 * through gtest EXPECTs, so a broken fixture fails the calling test.
 */
#include "image_test_support.h"

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "synthetic_stub.h"
#include "tools/pack.h"

image_inputs default_image_inputs() {
    image_inputs inputs;
    inputs.strings.company = "Pellucraft";
    inputs.strings.product = "Sablewick";
    inputs.strings.description_credit = "the Sablewick authors";
    inputs.strings.legal_copyright = "Copyright (C) 2024-2026 Pellucraft and authors";
    inputs.strings.original_filename = "Sablewick.exe";
    parse_version_numbers("1.1.0", &inputs.strings.version);
    return inputs;
}

// Holds the same values as default_image_inputs, so a default image checks clean.
version_expectations default_expectations() {
    return {"Pellucraft", "Sablewick", "1.1.0", "Sablewick.exe"};
}

byte_buffer small_attached_data(const std::string& first_content) {
    scratch_folder folder;
    folder.write("app.dll", first_content);
    folder.write("data/notes.txt", "notes");
    byte_buffer block;
    std::string error;
    EXPECT_TRUE(pack_folder(folder.root().string(), "app.dll", &block, &error)) << error;
    return block;
}

// Parses the stub, makes the resources from the default inputs and writes them; the steps run in
// this order even when one fails.
pe_image finished_image(const byte_buffer& attached_data) {
    pe_image image;
    std::string error;
    std::vector<resource> resources;
    EXPECT_TRUE(parse_pe_image(synthetic_stub(), &image, &error)) << error;
    EXPECT_TRUE(make_image_resources(default_image_inputs(), attached_data, &resources, &error)) << error;
    EXPECT_TRUE(write_resources(&image, resources, &error)) << error;
    return image;
}
