// The application DLL of the benchmark. run_code returns at once; only when
// the driver asks for it (BENCH_PROBE_RECORD) does it first record what the
// benchmark cannot see from outside the launcher: the time it was called, the
// folder's life so far and the child's own memory, and it hands the driver a
// handle to this process so that the driver can read the child's exit time.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>

#include "clock.h"

namespace {

struct folder_times {
    unsigned long long first_created = ~0ull;
    unsigned long long last_written = 0;
    unsigned files = 0;
};

// Walks the unpacked folder: the earliest creation and the latest write bound
// the parent's unpacking.
void scan(const wchar_t* directory, folder_times& times) {
    wchar_t pattern[4096];
    swprintf(pattern, 4096, L"%ls\\*", directory);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        wchar_t path[4096];
        swprintf(path, 4096, L"%ls\\%ls", directory, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            scan(path, times);
            continue;
        }
        ++times.files;
        if (ticks(found.ftCreationTime) < times.first_created) times.first_created = ticks(found.ftCreationTime);
        if (ticks(found.ftLastWriteTime) > times.last_written) times.last_written = ticks(found.ftLastWriteTime);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void record(const wchar_t* record_path) {
    unsigned long long entered = now();

    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);

    // The folder that holds this DLL is the launch's target folder.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&record), &self);
    wchar_t folder[4096];
    GetModuleFileNameW(self, folder, 4096);
    wchar_t* last = wcsrchr(folder, L'\\');
    if (last) *last = 0;
    folder_times times;
    scan(folder, times);
    WIN32_FILE_ATTRIBUTE_DATA folder_data = {};
    GetFileAttributesExW(folder, GetFileExInfoStandard, &folder_data);

    // The driver reads this process's exit time and peak memory through it.
    unsigned long long handle_value = 0;
    wchar_t driver_pid[32];
    if (GetEnvironmentVariableW(L"BENCH_DRIVER_PID", driver_pid, 32)) {
        HANDLE driver = OpenProcess(PROCESS_DUP_HANDLE, FALSE, wcstoul(driver_pid, nullptr, 10));
        HANDLE duplicate = nullptr;
        if (driver && DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), driver, &duplicate,
                                      PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE |
                                          PROCESS_VM_READ | PROCESS_QUERY_INFORMATION,
                                      FALSE, 0)) {
            handle_value = reinterpret_cast<unsigned long long>(duplicate);
        }
        if (driver) CloseHandle(driver);
    }

    // The recording's own work is not the launch's: the driver takes it out
    // of the time between run_code and the child's exit.
    unsigned long long recorded = now();
    FILE* out = _wfopen(record_path, L"w");
    if (!out) return;
    fprintf(out,
            "run_code=%llu recorded=%llu child_created=%llu folder_created=%llu "
            "first_file_created=%llu last_file_written=%llu files=%u child_peak_working_set=%llu "
            "child_peak_pagefile=%llu child_handle=%llu\n",
            entered, recorded, ticks(created), ticks(folder_data.ftCreationTime), times.first_created,
            times.last_written, times.files,
            static_cast<unsigned long long>(memory.PeakWorkingSetSize),
            static_cast<unsigned long long>(memory.PeakPagefileUsage), handle_value);
    fclose(out);
}

}  // namespace

extern "C" __declspec(dllexport) int run_code(int, wchar_t**) {
    wchar_t record_path[4096];
    if (GetEnvironmentVariableW(L"BENCH_PROBE_RECORD", record_path, 4096)) record(record_path);
    return 0;
}
