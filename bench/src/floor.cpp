// The floor: the least a program with the launcher's imports (KERNEL32,
// msvcrt, SHELL32) can do to put the same files on disk from the same bytes
// and take them away again. Its image carries the same attached data as the
// launcher, at the same page-aligned place, so its start costs what the
// launcher's start costs.
//
//   floor once     one WriteFile per file, straight from the mapped resource;
//                  DeleteFileW and RemoveDirectoryW afterwards
//   floor chunked  the same bytes through a 32 KiB buffer; one
//                  SHFileOperationW removal of the folder
//   floor bare     returns at once (a start of an image this size)
//   floor second   reads every page of its attached data, as an unpack does,
//                  then starts "floor bare" of its own image the way the
//                  launcher starts its child and prints that process's life
//                  in milliseconds: the least a second process costs from a
//                  parent that has read its payload
//
// With BENCH_FLOOR_PHASES set, "once" and "chunked" also print how long the
// writing took, in milliseconds: by the clock (from the first file's creation
// to the start of the last write) and read from the files' times exactly as
// the benchmark reads our launch's unpack; and how long the removal took.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "clock.h"

namespace {

constexpr size_t kChunk = 32768;
unsigned char chunk_buffer[kChunk];

wchar_t target[4096];
wchar_t files[1024][4096];
uint64_t file_sizes[1024];
int file_count = 0;
wchar_t directories[1024][4096];
int directory_count = 0;

bool timing = false;
unsigned long long first_file_started = 0;
unsigned long long last_write_started = 0;

// Directories are made once each: the names tell which ones, outermost first.
void make_directories_for(const wchar_t* path) {
    wchar_t directory[4096];
    wcscpy(directory, path);
    size_t base = wcslen(target);
    for (size_t at = base + 1; directory[at]; ++at) {
        if (directory[at] != L'\\') continue;
        directory[at] = 0;
        bool known = false;
        for (int i = 0; i < directory_count && !known; ++i) known = wcscmp(directories[i], directory) == 0;
        if (!known) {
            CreateDirectoryW(directory, nullptr);
            wcscpy(directories[directory_count++], directory);
        }
        directory[at] = L'\\';
    }
}

uint64_t read_u64(const unsigned char* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

void unpack(bool chunked) {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(27), MAKEINTRESOURCEA(10));
    const unsigned char* at = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    at += 3;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wsprintfW(target, L"%sbench_floor_%lu", temp, GetCurrentProcessId());
    CreateDirectoryW(target, nullptr);
    for (;;) {
        wchar_t* path = files[file_count];
        size_t length = wcslen(target);
        wcscpy(path, target);
        path[length++] = L'\\';
        for (;;) {
            wchar_t unit = static_cast<wchar_t>(at[0] | (at[1] << 8));
            at += 2;
            path[length++] = unit;
            if (unit == 0) break;
        }
        if (length == wcslen(target) + 2) break;  // the end marker
        ++file_count;
        uint64_t size = read_u64(at);
        file_sizes[file_count - 1] = size;
        at += 8;
        make_directories_for(path);
        if (timing && file_count == 1) first_file_started = now();
        HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (chunked) {
            for (uint64_t done = 0; done < size;) {
                size_t piece = size - done < kChunk ? static_cast<size_t>(size - done) : kChunk;
                memcpy(chunk_buffer, at + done, piece);
                if (timing) last_write_started = now();
                WriteFile(file, chunk_buffer, static_cast<DWORD>(piece), &written, nullptr);
                done += piece;
            }
        } else {
            if (timing) last_write_started = now();
            WriteFile(file, at, static_cast<DWORD>(size), &written, nullptr);
        }
        at += size;
        CloseHandle(file);
    }
}

void remove_one_by_one() {
    for (int i = 0; i < file_count; ++i) DeleteFileW(files[i]);
    for (int i = directory_count; i-- > 0;) RemoveDirectoryW(directories[i]);
    RemoveDirectoryW(target);
}

void remove_with_shell() {
    static wchar_t from[4098];
    wcscpy(from, target);
    from[wcslen(target) + 1] = 0;
    SHFILEOPSTRUCTW request = {};
    request.wFunc = FO_DELETE;
    request.pFrom = from;
    request.pTo = L"";
    request.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    request.lpszProgressTitle = L"";
    SHFileOperationW(&request);
}

// The writing's length as the benchmark reads it for our launch: Wine has no
// birth time, so the first file's "creation" is its last change, and its own
// writing is taken at the rate of the rest.
double write_by_file_times() {
    unsigned long long first_created = ~0ull, last_written = 0;
    uint64_t payload = 0;
    for (int i = 0; i < file_count; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(files[i], GetFileExInfoStandard, &data);
        if (ticks(data.ftCreationTime) < first_created) first_created = ticks(data.ftCreationTime);
        if (ticks(data.ftLastWriteTime) > last_written) last_written = ticks(data.ftLastWriteTime);
        payload += file_sizes[i];
    }
    uint64_t rest = payload - file_sizes[0];
    double rate = rest ? ms(last_written, first_created) / static_cast<double>(rest) : 0.0;
    return ms(last_written, first_created) + rate * static_cast<double>(file_sizes[0]);
}

int start_second_process() {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(27), MAKEINTRESOURCEA(10));
    const volatile unsigned char* data =
        static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    DWORD size = SizeofResource(nullptr, found);
    unsigned sum = 0;
    for (DWORD at = 0; at < size; at += 4096) sum += data[at];

    static wchar_t module[4096];
    static wchar_t command[4200];
    GetModuleFileNameW(nullptr, module, 4096);
    wsprintfW(command, L"\"%s\" bare", module);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Wine 8.0 now and then refuses a creation with error 1359 (internal
    // error); one more try then succeeds, and only that one is measured.
    unsigned long long before = 0;
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 2 && !started; ++attempt) {
        before = now();
        started = CreateProcessW(module, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                                 nullptr, nullptr, &startup, &process);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (!started) return 2;
    WaitForSingleObject(process.hProcess, INFINITE);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    printf("whole=%.3f pages_sum=%u\n", ms(ticks(exited), before), sum);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The same split the launcher makes, so that SHELL32 is loaded in every mode.
    int count = 0;
    LocalFree(CommandLineToArgvW(GetCommandLineW(), &count));
    if (argc < 2 || wcscmp(argv[1], L"bare") == 0) return 0;
    if (wcscmp(argv[1], L"second") == 0) return start_second_process();
    bool chunked = wcscmp(argv[1], L"chunked") == 0;
    timing = GetEnvironmentVariableW(L"BENCH_FLOOR_PHASES", nullptr, 0) != 0;
    unpack(chunked);
    double written_by_file_times = timing ? write_by_file_times() : 0.0;
    unsigned long long removal_started = timing ? now() : 0;
    if (chunked) {
        remove_with_shell();
    } else {
        remove_one_by_one();
    }
    if (timing) {
        printf("write=%.3f write_by_file_times=%.3f remove=%.3f\n",
               ms(last_write_started, first_file_started), written_by_file_times,
               ms(now(), removal_started));
    }
    return 0;
}
