// Attached data: the archive carried as resource 27 of the launcher's own
// image, read in place, and its unpacking into the target directory.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "launch/launch.h"

// ---- Reading (archive_reader.cpp) ----------------------------------------

// Resource identifier and type of the attached data.
constexpr int kAttachedDataResourceId = 27;

// Finds the attached data in the own image and sets the read position to its
// start. An absent resource is remembered and reported by the header check.
void locate_attached_data();
// Accepts the "KAX" header or ends the process with status 2.
void check_attached_data_header();
// The next entry's name (valid until the next call), or null at the end
// marker. Damage ends the process with status 2.
const wchar_t* read_entry_name();
// The current entry's size; the read position then stands at its data.
uint64_t read_entry_size();
// The next `count` data bytes, read in place; damage ends the process.
const unsigned char* take_entry_data(size_t count);

// ---- Directories (directory_creation.cpp) ----------------------------------

constexpr int kCreatedDirectoriesCapacity = 1024;
constexpr size_t kDirectoryPathCapacity = 4096;

// Directories known to exist: slot 0 the home directory, then every path
// given to ensure_directory that it created or found, in order. Heap copies,
// never freed.
extern wchar_t* created_directories[kCreatedDirectoriesCapacity];
extern int32_t created_directory_count;

// True when the path is remembered, is a drive, was created or exists.
bool ensure_directory(const wchar_t* path);
// Creates the missing ancestors of the directory holding `path`, outermost
// first.
void ensure_parent_directories(const wchar_t* path);
// Security attributes that give the current user (and SYSTEM) alone access to
// a directory the launcher creates; null when they cannot be built.
SECURITY_ATTRIBUTES* private_directory_security();

// ---- Unpacking (unpack.cpp) -----------------------------------------------

constexpr size_t kEntryFullPathCapacity = 4096;
constexpr size_t kApplicationDllPathCapacity = 1024;
constexpr size_t kCopyChunkSize = 32768;

// Target directory, a backslash, the current entry's name.
extern wchar_t entry_full_path[kEntryFullPathCapacity];
// Full path of the first entry, the application DLL; empty until read.
extern wchar_t application_dll_path[kApplicationDllPathCapacity];
// One chunk of an entry's data on its way to the file.
extern unsigned char copy_buffer[kCopyChunkSize];
// True from the moment the header has been accepted; read by the console
// handler's thread to decide whether there is anything to remove.
extern std::atomic<bool> unpack_started;

// Parent: writes every entry below the target directory. Child: records the
// first entry's path as application_dll_path and stops.
void unpack_attached_data(launcher_role role);
