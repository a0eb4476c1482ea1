// Pieces shared by the end-to-end tests: fixture files, launchers built in
// scratch folders, and where a launch puts its target folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/launcher_builder.h"
#include "support/probe_report.h"
#include "support/process_runner.h"
#include "support/test_files.h"

// The bytes of a file built next to the test program (a fixture DLL).
std::string built_file_bytes(const std::wstring& file_name);
std::string probe_dll_bytes();

// The target folder of the launch that ran this probe: the temp directory,
// "onefile_", the parent's id and the launch time, as the child reports them.
std::wstring target_folder_of(const probe_report& report);

// A value for VARDEL_ONEFILE_START that no other launch uses: a parent that
// inherits it (with no VARDEL_ONEFILE_PARENT) names its target folder after
// it, so a test finds the folder even when no child ever reports.
std::wstring unique_start_value();
// Folders "onefile_<any id>_<start>" in the temp directory, as full paths.
std::vector<std::wstring> target_folders_with_start(const std::wstring& start);

// The text that Windows gives for a system error code, in English (United
// States), as the launcher's system-error line quotes it; "(null)" for none.
std::string system_error_text(unsigned long code);

// What the launcher wrote to a redirected stream, with the runtime's text-mode
// translation undone: each line feed reaches the file as CR LF.
std::string without_carriage_returns(const std::string& text);
