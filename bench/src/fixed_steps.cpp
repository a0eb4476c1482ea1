// The launcher's fixed start steps, timed one at a time in a fresh process
// (first calls load what they need, as they do in the launcher): what the
// launch does beyond the floor programs' work. The access list and the role
// check are the launcher's own code, built into this program.
//
//   bench_fixed_steps
//
// Prints one line of key=value pairs in milliseconds:
//   home         the user's profile folder (SHGetFolderPathW, CSIDL_PROFILE),
//                which seeds the parent's cache of known directories
//   access_list  the private access list of the directories the parent
//                creates
//   parent_check the child's check that its parent runs the same executable:
//                the parent's module file name and the canonical treatment
//                of two paths (here this process stands for its own parent)
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>

#include "attached_data/attached_data.h"
#include "clock.h"
#include "launch/launch.h"

int wmain() {
    wchar_t folder[MAX_PATH];
    unsigned long long start = now();
    SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, folder);
    unsigned long long home = now();
    private_directory_security();
    unsigned long long access_list = now();
    wchar_t own_id[32];
    swprintf(own_id, 32, L"%lu", GetCurrentProcessId());
    parent_runs_same_executable(own_id);
    unsigned long long parent_check = now();
    printf("home=%.3f access_list=%.3f parent_check=%.3f\n", ms(home, start),
           ms(access_list, home), ms(parent_check, access_list));
    return 0;
}
