// The access list of every directory the launcher creates: the child loads
// code from the target directory, whose name can be guessed and whose parent
// may be shared with other users, so nobody but the current user (and SYSTEM)
// may add files to it.
#include <windows.h>
#include <sddl.h>

#include <cwchar>

#include "attached_data/attached_data.h"

namespace {

// The security calls live in ADVAPI32.dll; they are looked up at run time from
// the system directory so that the image imports only its three libraries.
typedef BOOL(WINAPI* open_process_token_function)(HANDLE, DWORD, HANDLE*);
typedef BOOL(WINAPI* get_token_information_function)(HANDLE, TOKEN_INFORMATION_CLASS, void*,
                                                     DWORD, DWORD*);
typedef BOOL(WINAPI* sid_to_text_function)(PSID, wchar_t**);
typedef BOOL(WINAPI* text_to_descriptor_function)(const wchar_t*, DWORD,
                                                  PSECURITY_DESCRIPTOR*, ULONG*);

template <typename Function>
Function look_up(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Text of the current user's SID, from the process token; null on failure.
wchar_t* current_user_sid_text(HMODULE advapi) {
    auto open_process_token = look_up<open_process_token_function>(advapi, "OpenProcessToken");
    auto get_token_information =
        look_up<get_token_information_function>(advapi, "GetTokenInformation");
    auto sid_to_text = look_up<sid_to_text_function>(advapi, "ConvertSidToStringSidW");
    if (open_process_token == nullptr || get_token_information == nullptr ||
        sid_to_text == nullptr) {
        return nullptr;
    }

    HANDLE token = nullptr;
    if (!open_process_token(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    // TOKEN_USER with its SID; a SID has at most 68 bytes.
    alignas(8) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t* text = nullptr;
    if (get_token_information(token, TokenUser, user, sizeof(user), &size)) {
        if (!sid_to_text(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text)) text = nullptr;
    }
    CloseHandle(token);
    return text;
}

bool build_descriptor(SECURITY_ATTRIBUTES* attributes) {
    HMODULE advapi = LoadLibraryExW(L"advapi32.dll", /*hFile=*/nullptr,
                                    LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (advapi == nullptr) return false;
    auto text_to_descriptor = look_up<text_to_descriptor_function>(
        advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW");
    wchar_t* user = current_user_sid_text(advapi);
    if (text_to_descriptor == nullptr || user == nullptr) return false;

    // Protected (no inherited entries); full access for the user and SYSTEM,
    // inherited by every file and directory below.
    wchar_t descriptor_text[256];
    _snwprintf(descriptor_text, 255, L"D:P(A;OICI;FA;;;%ls)(A;OICI;FA;;;SY)", user);
    descriptor_text[255] = 0;
    LocalFree(user);

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!text_to_descriptor(descriptor_text, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    attributes->nLength = sizeof(*attributes);
    attributes->lpSecurityDescriptor = descriptor;  // kept until the process ends
    attributes->bInheritHandle = FALSE;
    return true;
}

}  // namespace

SECURITY_ATTRIBUTES* private_directory_security() {
    static SECURITY_ATTRIBUTES attributes;
    static bool built = false;
    static bool tried = false;
    if (!tried) {
        tried = true;
        built = build_descriptor(&attributes);
    }
    return built ? &attributes : nullptr;
}
