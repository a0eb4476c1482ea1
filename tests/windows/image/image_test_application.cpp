// Application DLL of the image under test: its exit status tells which
// common controls its process gets, so a launch shows whether the image's
// manifest took effect. 6 when comctl32.dll resolves to the version 6
// assembly, otherwise the major version the library reports.
#include <windows.h>
#include <shlwapi.h>

#include <cwchar>

extern "C" __declspec(dllexport) int run_code(int, wchar_t**) {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    if (controls == nullptr) return 100;
    // Wine 8.0's comctl32 reports version 5 from both of its copies; which
    // copy was loaded shows the redirection.
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(controls, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        for (wchar_t* at = path; *at != 0; ++at) *at = towlower(*at);
        if (wcsstr(path, L"microsoft.windows.common-controls_6595b64144ccf1df_6.") != nullptr) return 6;
    }
    auto get_version = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(controls, "DllGetVersion")));
    if (get_version == nullptr) return 101;
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    if (FAILED(get_version(&info))) return 102;
    return static_cast<int>(info.dwMajorVersion);
}
