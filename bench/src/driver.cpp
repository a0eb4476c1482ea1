// Runs one launch and reports its phases and peak memory:
//
//   bench_driver RECORD_FILE COMMAND_LINE
//   bench_driver --bare COMMAND_LINE
//
// Prints one line of key=value pairs: times in milliseconds from the moment
// before CreateProcess, peak memory in bytes. The probe application writes
// RECORD_FILE from inside run_code and passes this driver a handle to the
// child; the parent's figures come from its own handle after it has ended.
// The parent's peak memory is read only with BENCH_DRIVER_SAMPLE_MEMORY set
// (zeros otherwise).
// With --bare there is no probe: the line holds only the process's whole
// life, created from a Windows parent the way the launcher creates its child.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>

#include "clock.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_driver RECORD_FILE|--bare COMMAND_LINE\n");
        return 2;
    }
    const bool bare = wcscmp(argv[1], L"--bare") == 0;
    if (!bare) DeleteFileW(argv[1]);
    SetEnvironmentVariableW(L"BENCH_PROBE_RECORD", argv[1]);
    wchar_t pid[32];
    swprintf(pid, 32, L"%lu", GetCurrentProcessId());
    SetEnvironmentVariableW(L"BENCH_DRIVER_PID", pid);

    static wchar_t command[32768];
    wcsncpy(command, argv[2], 32767);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    unsigned long long start = now();
    // Wine 8.0 now and then refuses a process creation with error 1359
    // (internal error); one more try then succeeds. The refused try is not a
    // launch and is not measured.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 2 && !started; ++attempt) {
        start = now();
        started = CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (!started) {
        fprintf(stderr, "bench_driver: cannot start %ls (%lu)\n", argv[2], GetLastError());
        return 2;
    }
    // Wine 8.0 gives zeros for an ended process, so the parent's peak is the
    // last one read while it still ran. Sampling wakes this driver every 2 ms
    // and asks the server about the parent each time, which slows the launch
    // it times by a few milliseconds: only runs for memory sample.
    PROCESS_MEMORY_COUNTERS parent_memory = {};
    parent_memory.cb = sizeof parent_memory;
    BOOL parent_memory_read = FALSE;
    const bool sample_memory =
        GetEnvironmentVariableW(L"BENCH_DRIVER_SAMPLE_MEMORY", nullptr, 0) != 0;
    while (WaitForSingleObject(process.hProcess, sample_memory ? 2 : INFINITE) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS sample = {};
        sample.cb = sizeof sample;
        if (GetProcessMemoryInfo(process.hProcess, &sample, sizeof sample) &&
            sample.PeakWorkingSetSize >= parent_memory.PeakWorkingSetSize) {
            parent_memory = sample;
            parent_memory_read = TRUE;
        }
    }
    unsigned long long ended = now();

    FILETIME created, exited, kernel, user;
    GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    if (bare) {
        printf("whole=%.3f\n", ms(ticks(exited), start));
        return 0;
    }

    unsigned long long run_code = 0, recorded = 0, child_created = 0, folder_created = 0, first_file = 0,
                       last_written = 0, child_peak = 0, child_pagefile = 0, child_handle = 0;
    unsigned files = 0;
    FILE* record = _wfopen(argv[1], L"r");
    if (!record || fscanf(record,
                          "run_code=%llu recorded=%llu child_created=%llu folder_created=%llu "
                          "first_file_created=%llu last_file_written=%llu files=%u "
                          "child_peak_working_set=%llu child_peak_pagefile=%llu child_handle=%llu",
                          &run_code, &recorded, &child_created, &folder_created, &first_file, &last_written,
                          &files, &child_peak, &child_pagefile, &child_handle) != 10) {
        fprintf(stderr, "bench_driver: no probe record\n");
        return 2;
    }
    fclose(record);

    FILETIME child_created_again, child_exited, child_kernel, child_user;
    unsigned long long child_exit = 0;
    PROCESS_MEMORY_COUNTERS child_memory = {};
    child_memory.cb = sizeof child_memory;
    if (child_handle) {
        HANDLE child = reinterpret_cast<HANDLE>(child_handle);
        WaitForSingleObject(child, 5000);
        if (GetProcessTimes(child, &child_created_again, &child_exited, &child_kernel, &child_user)) {
            child_exit = ticks(child_exited);
        }
        GetProcessMemoryInfo(child, &child_memory, sizeof child_memory);
    }

    printf("parent_created=%.3f first_file_created=%.3f folder_created=%.3f "
           "last_file_written=%.3f child_created=%.3f run_code=%.3f recorded=%.3f "
           "child_exited=%.3f "
           "parent_exited=%.3f observed_end=%.3f files=%u "
           "parent_peak_working_set=%llu parent_peak_pagefile=%llu "
           "child_peak_working_set_at_run_code=%llu child_peak_working_set=%llu "
           "child_peak_pagefile=%llu child_peak_pagefile_at_run_code=%llu parent_memory_read=%d\n",
           ms(ticks(created), start), ms(first_file, start), ms(folder_created, start),
           ms(last_written, start), ms(child_created, start), ms(run_code, start), ms(recorded, start),
           child_exit ? ms(child_exit, start) : -1.0, ms(ticks(exited), start), ms(ended, start),
           files, static_cast<unsigned long long>(parent_memory.PeakWorkingSetSize),
           static_cast<unsigned long long>(parent_memory.PeakPagefileUsage), child_peak,
           static_cast<unsigned long long>(child_memory.PeakWorkingSetSize),
           static_cast<unsigned long long>(child_memory.PeakPagefileUsage), child_pagefile,
           parent_memory_read ? 1 : 0);
    return 0;
}
