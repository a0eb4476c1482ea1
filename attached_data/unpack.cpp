/*
 * Unpacks the archive entries into the target directory, using the reader's calls in their fixed
 * order: header, then a name, a size and data for each entry. Each name is joined to
 * target_directory in entry_full_path, and the first joined path is kept as application_dll_path.
 * The child stops after that first name. The parent creates the entry's directory and writes its
 * data through copy_buffer in chunks. Any damage, overflow or write failure ends the process.
 */
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "attached_data/attached_data.h"
#include "launch/diagnostics.h"

wchar_t entry_full_path[kEntryFullPathCapacity];
wchar_t application_dll_path[kApplicationDllPathCapacity];
unsigned char copy_buffer[kCopyChunkSize];
std::atomic<bool> unpack_started{false};

// Copies `first`, a backslash and `second` into `output`, or aborts when the
// result does not fit.
static void join_path(wchar_t* output, size_t capacity, const wchar_t* first,
                      const wchar_t* second) {
    size_t first_length = wcslen(first);
    size_t second_length = wcslen(second);
    // Counts the backslash and terminator: "C:\t" (4) plus "a.dll" (5) needs 11 units.
    if (first_length + 1 + second_length + 1 > capacity) fail_limit();
    memcpy(output, first, first_length * sizeof(wchar_t));
    output[first_length] = L'\\';
    memcpy(output + first_length + 1, second, (second_length + 1) * sizeof(wchar_t));
}

static void copy_path(wchar_t* output, size_t capacity, const wchar_t* path) {
    size_t length = wcslen(path);
    if (length + 1 > capacity) fail_limit();
    memcpy(output, path, (length + 1) * sizeof(wchar_t));
}

// Makes the directory that will hold entry_full_path.
static void make_entry_directory() {
    wchar_t directory[kEntryFullPathCapacity];
    copy_path(directory, kEntryFullPathCapacity, entry_full_path);
    // A backslash at position 0 is never taken.
    for (size_t at = wcslen(directory); at-- > 1;) {
        if (directory[at] != L'\\') continue;
        directory[at] = 0;
        if (!ensure_directory(directory)) {
            ensure_parent_directories(directory);
            ensure_directory(directory);
        }
        // Only the innermost directory is handled here; ensure_parent_directories covers the outer
        // levels.
        return;
    }
}

[[noreturn]] static void fail_write(DWORD code) {
    report_system_error("Error, couldn't unpack file to target path.", code);
    exit(kFailureExitStatus);
}

static void write_entry_file(uint64_t size) {
    make_entry_directory();
    HANDLE file = CreateFileW(entry_full_path, GENERIC_WRITE, FILE_SHARE_WRITE,
                              /*lpSecurityAttributes=*/nullptr, CREATE_ALWAYS,
                              /*dwFlagsAndAttributes=*/0, /*hTemplateFile=*/nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        report_error("Error, failed to open '%ls' for writing.\n", entry_full_path);
        exit(kFailureExitStatus);
    }

    uint64_t remaining = size;
    while (remaining > 0) {
        // A 70000-byte entry is written in pieces of 32768, 32768 and 4464 bytes.
        size_t chunk = remaining < kCopyChunkSize ? static_cast<size_t>(remaining) : kCopyChunkSize;
        // take_entry_data checks the count against the block and moves the cursor, so the data
        // bytes are read in order behind the size field.
        memcpy(copy_buffer, take_entry_data(chunk), chunk);
        DWORD written = 0;
        if (!WriteFile(file, copy_buffer, static_cast<DWORD>(chunk), &written,
                       /*lpOverlapped=*/nullptr)) {
            fail_write(GetLastError());
        }
        // A short write would leave a truncated file that looks whole.
        if (written != chunk) fail_write(ERROR_WRITE_FAULT);
        remaining -= chunk;
    }
    CloseHandle(file);
}

void unpack_attached_data(launcher_role role) {
    check_attached_data_header();
    // Set only after the header is accepted, so a console handler finds nothing to remove before
    // then.
    unpack_started.store(true);

    for (;;) {
        const wchar_t* name = read_entry_name();
        // A null name means the end marker was read.
        if (name == nullptr) break;

        join_path(entry_full_path, kEntryFullPathCapacity, target_directory, name);
        // The buffer is empty only before the first entry, so only the first entry's path is kept.
        if (application_dll_path[0] == 0) {
            copy_path(application_dll_path, kApplicationDllPathCapacity, entry_full_path);
        }
        // The child returns before reading the size, so nothing is written in the child.
        if (role == role_child) return;

        // The size field follows the name, so it must be read here, right after read_entry_name.
        write_entry_file(read_entry_size());
    }

    // The child has nothing to start without an entry; it must not go on.
    if (role == role_child) fail_startup("Error, attached data holds no application DLL.");
}
