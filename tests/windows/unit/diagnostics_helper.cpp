// Runs one reporting operation of the launcher in a process of its own, so
// that a test can read its standard output, standard error and exit status
// apart:
//   diagnostics_helper fail_startup <message>
//   diagnostics_helper report_system_error <message> <code>
//   diagnostics_helper report_error_path <path>
//   diagnostics_helper fail_spec_expansion <spec>
//   diagnostics_helper check_header
// Operations that return leave the helper with status 0.
#include <windows.h>

#include <cwchar>
#include <cstdlib>
#include <string>

#include "attached_data/attached_data.h"
#include "launch/diagnostics.h"

namespace {

// The helper's arguments are ASCII where a narrow message is wanted.
std::string ascii(const wchar_t* text) {
    std::string result;
    for (const wchar_t* at = text; *at != 0; ++at) result += static_cast<char>(*at);
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 100;
    std::wstring operation = argv[1];
    if (operation == L"fail_startup" && argc == 3) {
        fail_startup(ascii(argv[2]).c_str());
    } else if (operation == L"report_system_error" && argc == 4) {
        report_system_error(ascii(argv[2]).c_str(), wcstoul(argv[3], nullptr, 0));
        return 0;
    } else if (operation == L"report_error_path" && argc == 3) {
        report_error("Error, failed to open '%ls' for writing.\n", argv[2]);
        return 0;
    } else if (operation == L"fail_spec_expansion" && argc == 3) {
        fail_spec_expansion(argv[2]);
    } else if (operation == L"check_header" && argc == 2) {
        locate_attached_data();
        check_attached_data_header();
        return 0;
    }
    return 100;
}
