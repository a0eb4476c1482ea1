// Application DLL of the image under test: its exit status is the major
// version of the common controls its process runs with, so a launch shows
// whether the manifest took effect.
#include <windows.h>
#include <shlwapi.h>

extern "C" __declspec(dllexport) int run_code(int, wchar_t**) {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    if (controls == nullptr) return 100;
    auto get_version = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(controls, "DllGetVersion")));
    if (get_version == nullptr) return 101;
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    if (FAILED(get_version(&info))) return 102;
    return static_cast<int>(info.dwMajorVersion);
}
