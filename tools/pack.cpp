/*
 * Turns a folder into one attached-data block. collect_payload walks the folder and checks each
 * file's name for Windows naming rules, length and case-only clashes. It then sorts the names
 * ordinally and moves the application DLL to the front. write_attached_data serializes that list
 * into `block`, reading each file's bytes. pack_folder runs the two in that order, and any failure
 * stops at the first bad entry with a message naming it in `error`.
 */
#include "tools/pack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "attached_data/archive_format.h"
#include "tools/text_encoding.h"
#include "tools/windows_names.h"

namespace fs = std::filesystem;

namespace {

// stored_name refuses names longer than this, so one unit of kEntryNameCapacity is never filled by
// a name.
constexpr size_t kLongestName = kEntryNameCapacity - 1;

// Splits a relative path on "/" and "\" and checks each component, giving
// the stored name or a problem.
std::string stored_name(const std::vector<std::string>& components, std::u16string* name) {
    // Returns an empty string on success; on a problem `name` may hold a partial join. Example:
    // {"bin", "app.dll"} gives u"bin\\app.dll", 11 units.
    name->clear();
    for (const std::string& component : components) {
        std::u16string wide;
        if (!utf8_to_utf16(component, &wide)) return "name is not valid UTF-8";
        std::string problem = windows_component_problem(wide);
        if (!problem.empty()) return problem;
        // The backslash goes only between components, so a name never starts with one.
        if (!name->empty()) name->push_back(u'\\');
        *name += wide;
    }
    // The limit applies to the joined name in UTF-16 units, separators included, so deep paths
    // count every level.
    if (name->size() > kLongestName) {
        return "name is " + std::to_string(name->size()) + " UTF-16 units long; at most " +
               std::to_string(kLongestName) + " fit";
    }
    return "";
}

// Each separator ends a component, so empty components survive and go on to stored_name: "a//b"
// gives {"a", "", "b"}, and "" gives {""}.
std::vector<std::string> split_option_path(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            components.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    components.push_back(current);
    return components;
}

}  // namespace

bool collect_payload(const std::string& folder, const std::string& application_dll,
                     std::vector<payload_file>* files, std::string* error) {
    files->clear();
    fs::path root = fs::u8path(folder);
    std::error_code code;
    if (!fs::is_directory(root, code)) {
        *error = folder + ": not a folder";
        return false;
    }
    std::u16string first_name;
    // The DLL option is checked before the folder is listed, so a malformed option fails without
    // walking anything.
    std::string problem = stored_name(split_option_path(application_dll), &first_name);
    if (!problem.empty()) {
        *error = "application DLL \"" + application_dll + "\": " + problem;
        return false;
    }

    fs::recursive_directory_iterator walk(root, code), end;
    if (code) {
        *error = folder + ": cannot list (" + code.message() + ")";
        return false;
    }
    // increment(code) reports listing errors through `code` instead of throwing; the loop breaks
    // and the check after it turns the error into a message.
    for (; walk != end; walk.increment(code)) {
        if (code) break;
        const fs::directory_entry& entry = *walk;
        fs::path relative = entry.path().lexically_relative(root);
        std::string shown = (root / relative).generic_u8string();
        bool is_link = entry.is_symlink(code);
        // is_directory follows links, so a link to a folder lands here and is_link tells it apart;
        // plain folders are skipped because the iterator descends into them itself.
        if (entry.is_directory(code)) {
            // Walking into linked folders could loop or leave the payload.
            if (is_link) {
                *error = shown + ": link to a folder; copy the folder in instead";
                return false;
            }
            continue;
        }
        // Anything else, including a broken link, is refused rather than silently left out.
        if (!entry.is_regular_file(code)) {
            *error = shown + ": neither a regular file nor a folder";
            return false;
        }
        std::vector<std::string> components;
        // Iterating the relative path yields its components, e.g. "bin/app.dll" gives "bin" and
        // "app.dll".
        for (const fs::path& part : relative) components.push_back(part.u8string());
        payload_file file;
        problem = stored_name(components, &file.name);
        if (!problem.empty()) {
            *error = shown + ": " + problem;
            return false;
        }
        file.source = entry.path().u8string();
        file.size = entry.file_size(code);
        if (code) {
            *error = shown + ": cannot read its size";
            return false;
        }
        files->push_back(file);
    }
    if (code) {
        *error = folder + ": cannot list (" + code.message() + ")";
        return false;
    }

    // Comparing u16string orders names by UTF-16 unit values, so the order does not depend on how
    // the file system lists entries.
    std::sort(files->begin(), files->end(),
              [](const payload_file& a, const payload_file& b) { return a.name < b.name; });

    // Windows compares names without case: two files, or a file and a folder,
    // that differ only in case would land on one another when unpacked.
    std::map<std::u16string, const payload_file*> folded_files;
    // Maps each folded parent-folder prefix to the first file found under it.
    std::map<std::u16string, const payload_file*> folded_folders;
    for (const payload_file& file : *files) {
        std::u16string folded = windows_folded_name(file.name);
        // emplace fails on a folded name already present, and the existing entry names the earlier
        // file for the message.
        auto clash = folded_files.emplace(folded, &file);
        if (!clash.second) {
            *error = file.source + ": differs only in case from " + clash.first->second->source;
            return false;
        }
        // Each backslash ends a folder prefix: "bin\\sub\\a.dll" adds "bin" and "bin\\sub".
        for (size_t at = folded.find(u'\\'); at != std::u16string::npos; at = folded.find(u'\\', at + 1)) {
            folded_folders.emplace(folded.substr(0, at), &file);
        }
    }
    // This runs after all files are seen, so a file that clashes with a folder is caught whichever
    // of the two sorts first.
    for (const auto& folded : folded_files) {
        auto clash = folded_folders.find(folded.first);
        if (clash != folded_folders.end()) {
            *error = folded.second->source + ": differs only in case from a folder of " + clash->second->source;
            return false;
        }
    }

    // Names are compared without folding, so the option must match the file's case exactly.
    auto first = std::find_if(files->begin(), files->end(),
                              [&](const payload_file& file) { return file.name == first_name; });
    if (first == files->end()) {
        *error = "application DLL \"" + application_dll + "\" is not a file in " + folder;
        return false;
    }
    // Only the DLL moves, and the rest keep their sorted order: {a, b, c, d} with c first gives
    // {c, a, b, d}.
    std::rotate(files->begin(), first, first + 1);
    return true;
}

bool write_attached_data(const std::vector<payload_file>& files, byte_buffer* block, std::string* error) {
    // The 2 bytes are the end marker, and 16 covers up to 7 padding bytes plus the 8-byte tail
    // field. Each file adds its name and a zero unit at 2 bytes each, 8 size bytes and its data.
    uint64_t total = kAttachedDataHeaderSize + 2 + 16;
    for (const payload_file& file : files) total += 2 * (file.name.size() + 1) + 8 + file.size;
    block->clear();
    block->reserve(static_cast<size_t>(total));
    block->insert(block->end(), kAttachedDataHeader, kAttachedDataHeader + kAttachedDataHeaderSize);
    for (const payload_file& file : files) {
        append_utf16(block, file.name);
        append_u16(block, 0);
        append_u64(block, file.size);
        size_t data_start = block->size();
        // The buffer grows first so the file is read straight into place.
        block->resize(data_start + static_cast<size_t>(file.size));
        std::ifstream in(fs::u8path(file.source), std::ios::binary);
        // A file that shrank since it was listed fails this read.
        if (!in || !in.read(reinterpret_cast<char*>(block->data() + data_start),
                            static_cast<std::streamsize>(file.size))) {
            *error = file.source + ": cannot read all " + std::to_string(file.size) + " bytes";
            return false;
        }
        // Any byte left after the recorded size means the file is now longer than was listed.
        if (in.peek() != std::char_traits<char>::eof()) {
            *error = file.source + ": grew while it was packed";
            return false;
        }
    }
    append_u16(block, 0);  // end marker
    // Example: 37 bytes through the end marker pad to 40, the field written next holds 40, and the
    // block ends at 48.
    pad_to(block, 8);
    append_u64(block, block->size());
    return true;
}

bool pack_folder(const std::string& folder, const std::string& application_dll, byte_buffer* block,
                 std::string* error) {
    std::vector<payload_file> files;
    // Short-circuit: `block` is written only after collection succeeds.
    return collect_payload(folder, application_dll, &files, error) && write_attached_data(files, block, error);
}
