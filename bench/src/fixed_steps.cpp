// The platform calls behind the launcher's fixed start steps, timed one group
// at a time in a fresh process (first calls load what they need, as they do
// in the launcher): what the launch does beyond the floor programs' work.
//
//   bench_fixed_steps
//
// Prints one line of key=value pairs in milliseconds:
//   home         the user's profile folder (SHGetFolderPathW, CSIDL_PROFILE),
//                which seeds the parent's cache of known directories
//   access_list  the private access list of the directories it creates
//                (advapi32 looked up at run time, the token's user, the
//                descriptor from its text)
//   final_path   the child's two canonical treatments of an executable's
//                path (open, GetFinalPathNameByHandleW, two GetShortPathNameW
//                calls each)
//   module_name  opening a process and reading its module's file name, as
//                the child does with its parent's
#include <windows.h>
#include <psapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>

#include "clock.h"

namespace {

typedef BOOL(WINAPI* open_process_token_function)(HANDLE, DWORD, HANDLE*);
typedef BOOL(WINAPI* get_token_information_function)(HANDLE, TOKEN_INFORMATION_CLASS, void*,
                                                     DWORD, DWORD*);
typedef BOOL(WINAPI* sid_to_text_function)(PSID, wchar_t**);
typedef BOOL(WINAPI* text_to_descriptor_function)(const wchar_t*, DWORD, PSECURITY_DESCRIPTOR*,
                                                  ULONG*);

template <typename Function>
Function look_up(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void build_access_list() {
    HMODULE advapi = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto open_token = look_up<open_process_token_function>(advapi, "OpenProcessToken");
    auto token_information = look_up<get_token_information_function>(advapi, "GetTokenInformation");
    auto sid_to_text = look_up<sid_to_text_function>(advapi, "ConvertSidToStringSidW");
    auto text_to_descriptor = look_up<text_to_descriptor_function>(
        advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW");
    HANDLE token = nullptr;
    open_token(GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(8) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    token_information(token, TokenUser, user, sizeof user, &size);
    sid_to_text(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
    CloseHandle(token);
    wchar_t text[256];
    _snwprintf(text, 255, L"D:P(A;OICI;FA;;;%ls)(A;OICI;FA;;;SY)", sid);
    text[255] = 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    text_to_descriptor(text, SDDL_REVISION_1, &descriptor, nullptr);
    LocalFree(sid);
    LocalFree(descriptor);
}

void treat_path(wchar_t* path) {
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    GetFinalPathNameByHandleW(file, path, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    wchar_t* last = wcsrchr(path, L'\\');
    if (last) *last = 0;
    DWORD needed = GetShortPathNameW(path, nullptr, 0);
    static wchar_t short_form[MAX_PATH * 4];
    if (needed && needed <= MAX_PATH * 4) GetShortPathNameW(path, short_form, needed);
}

}  // namespace

int wmain() {
    wchar_t folder[MAX_PATH];
    unsigned long long start = now();
    SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, folder);
    unsigned long long home = now();
    build_access_list();
    unsigned long long access_list = now();
    static wchar_t path[MAX_PATH * 4];
    for (int treatment = 0; treatment < 2; ++treatment) {
        GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
        treat_path(path);
    }
    unsigned long long final_path = now();
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                              GetCurrentProcessId());
    K32GetModuleFileNameExW(self, nullptr, path, MAX_PATH * 4);
    CloseHandle(self);
    unsigned long long module_name = now();
    printf("home=%.3f access_list=%.3f final_path=%.3f module_name=%.3f\n", ms(home, start),
           ms(access_list, home), ms(final_path, access_list), ms(module_name, final_path));
    return 0;
}
