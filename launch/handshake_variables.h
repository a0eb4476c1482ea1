// Names of the environment variables through which the parent and the child
// of one launch find each other, and through which the application learns
// where it came from. Stored narrow; widened with append_widened_text.
#pragma once

// The parent's process identifier, "%ld"; chooses the child role.
constexpr char kParentVariable[] = "VARDEL_ONEFILE_PARENT";
// The launch time, "%lld" 100 ns intervals since 1601; pins {TIME}.
constexpr char kStartVariable[] = "VARDEL_ONEFILE_START";
// The directory of the launcher executable, for the application.
constexpr char kDirectoryVariable[] = "VARDEL_ONEFILE_DIRECTORY";
// The parent's argv[0] as given, for the application.
constexpr char kOriginalArgv0Variable[] = "VARDEL_ORIGINAL_ARGV0";

// Sets one of these variables (by its narrow name) to `value`, or removes it
// when `value` is null. A failed set is not examined.
void set_handshake_variable(const char* narrow_name, const wchar_t* value);
