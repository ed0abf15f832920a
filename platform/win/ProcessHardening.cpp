#include "platform/ProcessHardening.h"

#include <windows.h>

#include <aclapi.h>

namespace {

// Windows Error Reporting leaves the heap out of a report. Kernel32 has WerSetFlags since Vista,
// MinGW's import library lacks it: taken from the loaded kernel32 by name.
void KeepHeapOutOfReports() {
    using SetFlags = HRESULT(WINAPI*)(DWORD);
    constexpr DWORD NoHeap = 1; // WER_FAULT_REPORTING_FLAG_NOHEAP
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel ? GetProcAddress(kernel, "WerSetFlags") : nullptr;
    if (found)
        reinterpret_cast<SetFlags>(reinterpret_cast<void*>(found))(NoHeap);
}

// What Windows lets a process do for itself:
// - no fault box: a crash ends the process instead of waiting with an offer to debug it;
// - Windows Error Reporting leaves the heap, where the password lives, out of its reports;
// - the process object grants other programs of the same user only to see and wait for it, not
//   to read its memory or attach a debugger (what PR_SET_DUMPABLE does on Linux).
// What it cannot do: the user owns the process and may grant himself the access back, an
// administrator or a debug privilege overrides the object's rights, and dumps an administrator
// configured for every crash (WER LocalDumps) are still written.
void DenyMemoryAccessToOthers() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return;
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    const bool haveUser = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    if (!haveUser)
        return;
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;

    // The user keeps what a task list needs and the right to end the program.
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions =
        PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(user);
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS)
        return;
    SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, acl, nullptr);
    LocalFree(acl);
}

} // namespace

void MakeProcessUndumpable() {
    // Each step is best effort: a system that refuses one still runs the program.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    KeepHeapOutOfReports();
    DenyMemoryAccessToOthers();
}
