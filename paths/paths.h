// Path services: environment access, the executable's own path, and the
// expansion of path specs with {NAME} placeholders.
#pragma once

#include <cstddef>

// ---- Environment access ---------------------------------------------------

// Scratch capacity of one lookup, terminator included; longer values read as
// none.
constexpr size_t kEnvironmentValueCapacity = 32768;
// Capacity of a widened variable name, terminator included.
constexpr size_t kVariableNameCapacity = 40;

// New heap copy of the variable's value, or null when it is absent, empty,
// too long or cannot be copied.
wchar_t* read_env(const wchar_t* name);
// read_env for a name stored as narrow ASCII text.
wchar_t* read_env_narrow(const char* name);
// Widens `text` byte by byte behind the buffer's content; aborts when a byte
// does not convert to exactly one wide character or the text does not fit.
void append_widened_text(wchar_t* buffer, size_t capacity, const char* text);

// ---- The executable's own path --------------------------------------------

// Capacity of each cached form of the own path, terminator included.
constexpr size_t kOwnPathCapacity = 4097;

// The launcher's own path: resolved (final path, no \\?\ prefix, directory
// part in short form) or plain (as the system loaded it). Cached for the
// process; callers only read it.
const wchar_t* own_executable_path(bool resolved);
// Rewrites the path of an existing file in place into its resolved form.
void resolve_final_path(wchar_t* path, size_t capacity);
// Rewrites the directory part of `path` in place into its short (8.3) form.
void shorten_directory_part(wchar_t* path, size_t capacity);

// ---- Path spec expansion --------------------------------------------------

// Capacity of a placeholder name, terminator included.
constexpr size_t kPlaceholderNameCapacity = 1024;

// Expands `spec` into `output` (capacity in wide characters, terminator
// included). False when a name is unknown, a literal does not fit or a folder
// lookup fails; `output` must then not be used. Values that do not fit abort.
bool resolve_path_spec(wchar_t* output, const wchar_t* spec, size_t capacity);
