#include "attached_data/archive_format.h"
#include "attached_data/attached_data.h"
#include "launch/diagnostics.h"

// The read position inside the mapped resource, and the most recent name.
// One walk per process, on the main thread.
static archive_cursor reader = {nullptr, 0, 0};
static wchar_t entry_name[kEntryNameCapacity];

// Every read stays inside the size the platform reports for the block; data
// that would run past it is damage, not something to read.
[[noreturn]] static void fail_damaged() {
    fail_startup("Error, attached data is damaged.");
}

void locate_attached_data() {
    const unsigned char* block = nullptr;
    DWORD size = 0;
    HRSRC found = FindResourceA(/*hModule=*/nullptr, MAKEINTRESOURCEA(kAttachedDataResourceId),
                                MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (found != nullptr) {
        HGLOBAL loaded = LoadResource(nullptr, found);
        if (loaded != nullptr) {
            block = static_cast<const unsigned char*>(LockResource(loaded));
            size = SizeofResource(nullptr, found);
        }
    }
    // An absent block reads as empty: the header check then reports it.
    reader = archive_cursor_over(block, size);
}

void check_attached_data_header() {
    if (!archive_check_header(&reader)) {
        fail_startup("Error, couldn't find attached data header.");
    }
}

const wchar_t* read_entry_name() {
    switch (archive_read_name(&reader, entry_name)) {
        case archive_read_ok:
            return entry_name;
        case archive_read_end:
            return nullptr;
        case archive_read_damaged:
            break;
    }
    fail_damaged();
}

uint64_t read_entry_size() {
    uint64_t size = 0;
    if (archive_read_size(&reader, &size) != archive_read_ok) fail_damaged();
    return size;
}

const unsigned char* take_entry_data(size_t count) {
    const unsigned char* data = archive_take_bytes(&reader, count);
    if (data == nullptr) fail_damaged();
    return data;
}
