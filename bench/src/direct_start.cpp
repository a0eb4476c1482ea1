// Direct start: one process that loads the already-unpacked application DLL
// the way the launcher's child does and calls run_code. With --return it
// returns at once, which measures the bare process start alone.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || wcscmp(argv[1], L"--return") == 0) return 0;
    wchar_t folder[4096];
    wcsncpy(folder, argv[1], 4095);
    folder[4095] = 0;
    wchar_t* last = wcsrchr(folder, L'\\');
    if (last) *last = 0;
    AddDllDirectory(folder);
    HMODULE dll = LoadLibraryExW(argv[1], nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                                     LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return 2;
    auto run_code = reinterpret_cast<int (*)(int, wchar_t**)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "run_code")));
    if (!run_code) return 2;
    return run_code(argc, argv);
}
