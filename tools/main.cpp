// onefile: packs an application folder into attached data and writes, lists
// and checks one-file launcher images.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/attached_data_listing.h"
#include "tools/file_io.h"
#include "tools/finished_image.h"
#include "tools/image_check.h"
#include "tools/pack.h"
#include "tools/text_encoding.h"

namespace fs = std::filesystem;

namespace {

// Printed to standard output for --help, -h or help as the command, or for --help anywhere after
// it.
const char kUsage[] =
    "usage: onefile <command> [options]\n"
    "\n"
    "commands:\n"
    "  pack --dll NAME --output FILE FOLDER\n"
    "      Pack FOLDER into attached data, NAME (the application DLL, relative\n"
    "      to FOLDER) first and the other files in name order.\n"
    "  build --stub STUB.exe --output IMAGE.exe --company TEXT --product TEXT\n"
    "        --version N[.N[.N[.N]]] [--credit TEXT] [--copyright TEXT]\n"
    "        [--icon PICTURE.png] [--original-filename NAME]\n"
    "        (--dll NAME FOLDER | --attached-data FILE)\n"
    "      Write a finished image: the stub with its manifest, version block,\n"
    "      icon and the attached data. FileDescription reads\n"
    "      \"<product> by <company> & <credit>\"; --credit defaults to\n"
    "      \"the <product> authors\", --copyright to \"Copyright <company>\",\n"
    "      --original-filename to the output's file name, --icon to our picture.\n"
    "  attach --image IMAGE.exe --output IMAGE.exe (--dll NAME FOLDER | --attached-data FILE)\n"
    "      Replace the attached data of a finished image, keeping its other\n"
    "      resources. The output may be the input.\n"
    "  list FILE\n"
    "      List the entries of attached data or of a finished image, one a line:\n"
    "      size, offset of the data in the attached data, name.\n"
    "  check [--company TEXT] [--product TEXT] [--version N.N.N] [--original-filename NAME] IMAGE.exe\n"
    "      Check a finished image's header settings, imports and resources, one\n"
    "      line per setting; exit status 1 when any does not hold.\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on wrong usage.\n";

// The exit codes the usage text gives: 1 when a command fails, 2 when the command line is wrong;
// success returns 0.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints the message on standard error, prefixed with the program name, and returns the failure
// code, so callers can return fail(...) directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "onefile: %s\n", message.c_str());
    return kExitFailure;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "onefile: %s (see onefile --help)\n", message.c_str());
    // Like fail, but it points to --help and returns the usage code.
    return kExitUsage;
}

// Options given as "--name value" or "--name=value", and the other arguments.
struct command_line {
    // Option names without the leading dashes, mapped to their values; parse_options lets each
    // name occur once.
    std::map<std::string, std::string> options;
    // Arguments that do not start with "--", in the order given.
    std::vector<std::string> operands;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    // An option given with an empty value, as in --credit=, is present and yields the empty
    // string, not otherwise.
    std::string get(const std::string& name, const std::string& otherwise = "") const {
        auto found = options.find(name);
        return found == options.end() ? otherwise : found->second;
    }
};

bool parse_options(int argc, char** argv, const std::vector<std::string>& known, command_line* line,
                   std::string* error) {
    // Starts at 2 to skip the program name and the command. Only a leading "--" marks an option,
    // so "-" and "-v" become operands.
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            line->operands.push_back(argument);
            continue;
        }
        std::string name = argument.substr(2);
        std::string value;
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            *error = "option --" + name + " needs a value";
            return false;
        }
        bool is_known = false;
        for (const std::string& k : known) is_known = is_known || k == name;
        // A bare "--" gives an empty name, which no command lists, so it fails here, or earlier
        // for lacking a value when it comes last.
        if (!is_known) {
            *error = "unknown option --" + name;
            return false;
        }
        if (line->has(name)) {
            *error = "option --" + name + " given twice";
            return false;
        }
        line->options[name] = value;
    }
    return true;
}

std::string missing_option(const command_line& line, const std::vector<std::string>& required) {
    // Returns a message for the first absent name, in the order given, or an empty string when all
    // are present; callers test for empty.
    for (const std::string& name : required) {
        if (!line.has(name)) return "missing --" + name;
    }
    return "";
}

// Attached data from "--dll NAME FOLDER" or "--attached-data FILE".
bool attached_data_from(const command_line& line, byte_buffer* block, std::string* error) {
    // Any operand counts as asking for the folder form, so FOLDER together with --attached-data is
    // refused as giving both.
    bool from_folder = line.has("dll") || !line.operands.empty();
    if (from_folder == line.has("attached-data")) {
        *error = "give either --dll NAME FOLDER or --attached-data FILE";
        return false;
    }
    if (!from_folder) return read_whole_file(line.get("attached-data"), block, error);
    // Reached only for the folder form, which needs exactly one operand and --dll; --dll app.dll
    // with no FOLDER fails here.
    if (line.operands.size() != 1 || !line.has("dll")) {
        *error = "give one FOLDER and --dll NAME";
        return false;
    }
    return pack_folder(line.operands[0], line.get("dll"), block, error);
}

std::string file_name_of(const std::string& path) {
    // Splits at the last / or \, so both path styles work: "dist\app.exe" gives "app.exe", and a
    // trailing separator gives an empty name.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes next to the target first, so that a failed write leaves no
// half-written image behind. An output that already holds these bytes is
// left alone, so that builds which run the tool every time see no change.
// An image gets the permissions of the image it was made from, so that it
// stays executable where that matters.
bool write_output(const std::string& path, const byte_buffer& bytes, std::string* error,
                  const std::string& permissions_from = "") {
    byte_buffer existing;
    std::string ignored;
    // A missing or unreadable output counts as different and is written.
    if (!(read_whole_file(path, &existing, &ignored) && existing == bytes)) {
        std::string partial = path + ".partial";
        if (!write_whole_file(partial, bytes, error)) {
            // Removes whatever part of the temporary file was written.
            std::remove(partial.c_str());
            return false;
        }
        std::remove(path.c_str());  // rename does not replace on every platform
        // When the rename fails, the new bytes remain in the .partial file.
        if (std::rename(partial.c_str(), path.c_str()) != 0) {
            *error = path + ": cannot replace";
            return false;
        }
    }
    // Permissions are copied even when the bytes were unchanged. Any error in reading or setting
    // them is ignored, and unknown permissions leave the output as it is.
    if (!permissions_from.empty()) {
        std::error_code ignored_code;
        fs::perms perms = fs::status(fs::u8path(permissions_from), ignored_code).permissions();
        if (perms != fs::perms::unknown) fs::permissions(fs::u8path(path), perms, ignored_code);
    }
    return true;
}

int run_pack(int argc, char** argv) {
    command_line line;
    std::string error;
    // pack knows only --dll and --output, requires both, and takes exactly one FOLDER operand.
    if (!parse_options(argc, argv, {"dll", "output"}, &line, &error)) return usage_error(error);
    error = missing_option(line, {"dll", "output"});
    if (!error.empty()) return usage_error(error);
    if (line.operands.size() != 1) return usage_error("give one FOLDER");
    byte_buffer block;
    if (!pack_folder(line.operands[0], line.get("dll"), &block, &error)) return fail(error);
    if (!write_output(line.get("output"), block, &error)) return fail(error);
    return 0;
}

int run_build(int argc, char** argv) {
    command_line line;
    std::string error;
    if (!parse_options(argc, argv,
                       {"stub", "output", "company", "product", "version", "credit", "copyright", "icon",
                        "original-filename", "dll", "attached-data"},
                       &line, &error)) {
        return usage_error(error);
    }
    error = missing_option(line, {"stub", "output", "company", "product", "version"});
    if (!error.empty()) return usage_error(error);
    image_inputs inputs;
    version_strings& strings = inputs.strings;
    strings.company = line.get("company");
    strings.product = line.get("product");
    if (!parse_version_numbers(line.get("version"), &strings.version)) {
        return usage_error("--version \"" + line.get("version") + "\": give one to four numbers of 0 to 65535");
    }
    strings.description_credit = line.get("credit", "the " + strings.product + " authors");
    strings.legal_copyright = line.get("copyright", "Copyright " + strings.company);
    strings.original_filename = line.get("original-filename", file_name_of(line.get("output")));
    // An absent --icon leaves the path empty, which make_image_resources takes as the built-in
    // picture.
    inputs.icon_png = line.get("icon");

    pe_image image;
    byte_buffer block;
    std::vector<resource> resources;
    // Each step runs only when the one before it succeeded and sets error when it fails, so the
    // message comes from the first step that failed. The output gets the stub's permissions.
    if (!load_pe_image(line.get("stub"), &image, &error) || !attached_data_from(line, &block, &error) ||
        !make_image_resources(inputs, std::move(block), &resources, &error) ||
        !write_resources(&image, std::move(resources), &error) ||
        !write_output(line.get("output"), image.bytes, &error, line.get("stub"))) {
        return fail(error);
    }
    return 0;
}

int run_attach(int argc, char** argv) {
    command_line line;
    std::string error;
    if (!parse_options(argc, argv, {"image", "output", "dll", "attached-data"}, &line, &error)) {
        return usage_error(error);
    }
    error = missing_option(line, {"image", "output"});
    if (!error.empty()) return usage_error(error);
    pe_image image;
    byte_buffer block;
    // The image is read whole before anything is written, so --output may name the same file as
    // --image.
    if (!load_pe_image(line.get("image"), &image, &error) || !attached_data_from(line, &block, &error)) {
        return fail(error);
    }
    // load_pe_image already puts the path before its own messages; replacement messages get it
    // added here.
    if (!replace_attached_data(&image, std::move(block), &error)) return fail(line.get("image") + ": " + error);
    if (!write_output(line.get("output"), image.bytes, &error, line.get("image"))) return fail(error);
    return 0;
}

int run_list(int argc, char** argv) {
    command_line line;
    std::string error;
    // list knows no options, so any argument starting with "--" is refused as unknown.
    if (!parse_options(argc, argv, {}, &line, &error)) return usage_error(error);
    if (line.operands.size() != 1) return usage_error("give one FILE");
    const std::string& path = line.operands[0];
    byte_buffer bytes;
    if (!read_whole_file(path, &bytes, &error)) return fail(error);
    const unsigned char* block = bytes.data();
    size_t size = bytes.size();
    pe_image image;
    // A file that starts with "MZ" is taken as an image and its resource 10/27 is listed; any
    // other file is listed as attached data itself.
    if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        std::vector<resource_found> found;
        if (!parse_pe_image(std::move(bytes), &image, &error) || !read_resources(image, &found, &error)) {
            return fail(path + ": " + error);
        }
        const resource_found* r = find_resource(found, kResourceTypeRawData, kAttachedDataId);
        if (r == nullptr) return fail(path + ": image has no attached data (resource 10/27)");
        // bytes was moved into image, so block is pointed again into image.bytes, at the
        // resource's offset.
        block = image.bytes.data() + r->file_offset;
        size = r->size;
    }
    attached_data_listing listing;
    if (!list_attached_data(block, size, &listing, &error)) return fail(path + ": " + error);
    for (const listed_entry& entry : listing.entries) {
        // Size and offset are right-aligned in 12 columns, followed by the name converted to
        // UTF-8.
        std::printf("%12llu %12llu %s\n", static_cast<unsigned long long>(entry.size),
                    static_cast<unsigned long long>(entry.data_offset), utf16_to_utf8(entry.name).c_str());
    }
    return 0;
}

int run_check(int argc, char** argv) {
    command_line line;
    std::string error;
    bool quiet = false;
    std::vector<char*> arguments(argv, argv + argc);
    // --quiet takes no value, so it is taken out of a copy of argv before parse_options, which
    // would otherwise read the next argument as its value. Only the first occurrence is removed.
    for (size_t i = 2; i < arguments.size(); ++i) {
        if (std::string(arguments[i]) == "--quiet") {
            quiet = true;
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (!parse_options(static_cast<int>(arguments.size()), arguments.data(),
                       {"company", "product", "version", "original-filename"}, &line, &error)) {
        return usage_error(error);
    }
    if (line.operands.size() != 1) return usage_error("give one IMAGE");
    // Options not given stay empty strings in the expectations.
    version_expectations expected;
    expected.company = line.get("company");
    expected.product = line.get("product");
    expected.version = line.get("version");
    expected.original_filename = line.get("original-filename");
    pe_image image;
    if (!load_pe_image(line.operands[0], &image, &error)) return fail(error);
    check_report report;
    check_image(image, expected, &report);
    for (const check_line& result : report.lines) {
        // With --quiet, only failing lines are printed; the "ok  " label is padded to the width of
        // "FAIL".
        if (quiet && result.holds) continue;
        std::printf("%s %s: %s\n", result.holds ? "ok  " : "FAIL", result.setting.c_str(), result.detail.c_str());
    }
    if (!report.all_hold()) {
        // The exit message names only the first failing setting, in report order.
        return fail(line.operands[0] + ": " + report.first_failure()->setting + " does not hold");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[1] is the command; every run_ function parses its arguments from argv[2] on.
    if (argc < 2) return usage_error("no command given");
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // --help anywhere after the command wins, even as an option's value: build --credit --help
    // prints the usage.
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (command == "pack") return run_pack(argc, argv);
    if (command == "build") return run_build(argc, argv);
    if (command == "attach") return run_attach(argc, argv);
    if (command == "list") return run_list(argc, argv);
    if (command == "check") return run_check(argc, argv);
    // Any other command, including one that starts with dashes, is a usage error.
    return usage_error("unknown command \"" + command + "\"");
}
