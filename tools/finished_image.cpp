/*
 * Turns the inputs into the five resources of a finished image and writes them into a loaded PE
 * image. It either builds all five from scratch or keeps four from an existing image and swaps in
 * new attached data. Both paths end in write_resources, which drops the old resource section and
 * appends a newly built one. Errors come back through the shared error string, prefixed with a
 * path where a file is involved.
 */
#include "tools/finished_image.h"

#include "tools/file_io.h"
#include "resources/icon.h"
#include "resources/manifest.h"
#include "resources/picture.h"

bool load_pe_image(const std::string& path, pe_image* image, std::string* error) {
    byte_buffer bytes;
    if (!read_whole_file(path, &bytes, error)) return false;
    // The parser's own message is kept, with the path put in front of it.
    if (!parse_pe_image(std::move(bytes), image, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

static resource neutral(uint16_t type, uint16_t id, byte_buffer data) {
    return resource{type, id, kLanguageNeutral, kResourceCodePage, std::move(data)};
}

bool make_image_resources(const image_inputs& inputs, byte_buffer attached_data, std::vector<resource>* resources,
                          std::string* error) {
    rgba_picture picture;
    // An empty path picks the built-in picture; a given PNG is decoded and then fitted to the icon
    // size.
    if (inputs.icon_png.empty()) {
        picture = default_picture(kIconWidth, kIconHeight);
    } else {
        byte_buffer png;
        if (!read_whole_file(inputs.icon_png, &png, error)) return false;
        if (!decode_png_picture(png, &picture, error)) {
            *error = inputs.icon_png + ": " + *error;
            return false;
        }
        picture = fit_picture(picture, kIconWidth, kIconHeight);
    }
    byte_buffer version_block;
    if (!build_version_block(inputs.strings, &version_block, error)) return false;
    std::string manifest = application_manifest();

    resources->clear();
    resources->push_back(neutral(kResourceTypeIcon, kIconId, build_icon_image(picture)));
    resources->push_back(neutral(kResourceTypeRawData, kAttachedDataId, std::move(attached_data)));
    resources->push_back(neutral(kResourceTypeGroupIcon, kSingleResourceId, build_icon_group()));
    resources->push_back(neutral(kResourceTypeVersion, kSingleResourceId, std::move(version_block)));
    resources->push_back(neutral(kResourceTypeManifest, kSingleResourceId, byte_buffer(manifest.begin(), manifest.end())));
    return true;
}

bool write_resources(pe_image* image, std::vector<resource> resources, std::string* error) {
    // The old section is removed first, so next_section_rva is computed from the sections that
    // remain and the new section follows them.
    if (!remove_resource_section(image, error)) return false;
    byte_buffer section = build_resource_section(std::move(resources), next_section_rva(*image));
    return append_resource_section(image, section, error);
}

bool replace_attached_data(pe_image* image, byte_buffer attached_data, std::string* error) {
    std::vector<resource_found> found;
    if (!read_resources(*image, &found, error)) return false;
    const struct {
        uint16_t type;
        uint16_t id;
        const char* what;
    } kKept[] = {
        {kResourceTypeIcon, kIconId, "icon image"},
        {kResourceTypeGroupIcon, kSingleResourceId, "icon group"},
        {kResourceTypeVersion, kSingleResourceId, "version block"},
        {kResourceTypeManifest, kSingleResourceId, "manifest"},
    };
    std::vector<resource> resources;
    for (const auto& kept : kKept) {
        const resource_found* r = find_resource(found, kept.type, kept.id);
        // All four must be present; the first missing one names the error.
        if (r == nullptr) {
            *error = std::string("not a finished image: it has no ") + kept.what;
            return false;
        }
        // The kept resources are copied out of image->bytes here, before write_resources removes
        // the section they live in.
        const unsigned char* data = image->bytes.data() + r->file_offset;
        resources.push_back(neutral(kept.type, kept.id, byte_buffer(data, data + r->size)));
    }
    resources.push_back(neutral(kResourceTypeRawData, kAttachedDataId, std::move(attached_data)));
    return write_resources(image, std::move(resources), error);
}
