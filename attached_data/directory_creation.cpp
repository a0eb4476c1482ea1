#include <cwchar>

#include "attached_data/attached_data.h"
#include "launch/diagnostics.h"
#include "paths/paths.h"

wchar_t* created_directories[kCreatedDirectoriesCapacity];
int32_t created_directory_count = 0;

// Adds a heap copy of `path` while there is a free slot. A copy that cannot
// be made leaves the path unremembered: a slot never holds anything else.
static void remember_directory(const wchar_t* path) {
    if (created_directory_count >= kCreatedDirectoriesCapacity) return;
    wchar_t* copy = _wcsdup(path);
    if (copy == nullptr) return;
    created_directories[created_directory_count++] = copy;
}

static void remember_home_directory() {
    wchar_t home[kDirectoryPathCapacity];
    if (!resolve_path_spec(home, L"{HOME}", kDirectoryPathCapacity)) {
        fail_spec_expansion(L"{HOME}");
    }
    remember_directory(home);
    // Slot 0 is the home directory's even when no copy could be made: the
    // cache is seeded once.
    if (created_directory_count == 0) created_directory_count = 1;
}

static bool is_remembered(const wchar_t* path) {
    for (int32_t slot = 0; slot < created_directory_count; ++slot) {
        if (created_directories[slot] != nullptr && wcscmp(created_directories[slot], path) == 0) {
            return true;
        }
    }
    return false;
}

bool ensure_directory(const wchar_t* path) {
    if (created_directory_count == 0) remember_home_directory();
    if (is_remembered(path)) return true;
    // A drive such as D: is never created.
    if (wcslen(path) == 2 && path[1] == L':') return true;

    SECURITY_ATTRIBUTES* security = private_directory_security();
    // Without the private access list a new directory would be open to others;
    // it is then not created, and the open of its file reports the failure.
    if (security == nullptr) return false;
    if (!CreateDirectoryW(path, security) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    remember_directory(path);
    return true;
}

// Position of the last backslash at index 1 or later, or -1.
static ptrdiff_t last_separator(const wchar_t* path) {
    for (ptrdiff_t at = static_cast<ptrdiff_t>(wcslen(path)) - 1; at >= 1; --at) {
        if (path[at] == L'\\') return at;
    }
    return -1;
}

// Iterative rather than recursive: a name can hold some two thousand levels,
// and a 8 KiB copy per level would overrun the stack. The calls made are those
// of the recursive form: climb while a level cannot be made, then make each
// level on the way back down, outermost first.
void ensure_parent_directories(const wchar_t* path) {
    if (path == nullptr || wcslen(path) + 1 > kDirectoryPathCapacity) fail_limit();
    wchar_t level[kDirectoryPathCapacity];
    wcscpy(level, path);
    ptrdiff_t separator = last_separator(level);
    if (separator < 0) return;
    level[separator] = 0;

    // Each cut replaces a backslash by a zero; the zeros inside the original
    // length mark the levels to come back to.
    int cuts = 0;
    bool made = ensure_directory(level);
    while (!made) {
        separator = last_separator(level);
        if (separator < 0) break;
        level[separator] = 0;
        ++cuts;
        made = ensure_directory(level);
    }
    // The outermost level had nothing above it to make: one more try.
    if (!made) ensure_directory(level);

    for (; cuts > 0; --cuts) {
        level[wcslen(level)] = L'\\';
        ensure_directory(level);
    }
}
