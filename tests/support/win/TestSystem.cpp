/*
 * Answers questions about the Windows machine a test runs on and gives a file the ownership and
 * access rights of a system file. The functions share no state, and failures come back as false or
 * an empty string. The last two functions do no work and return those same values.
 */
#include "tests/support/TestSystem.h"

#include <winsock2.h>

#include <aclapi.h>
#include <iphlpapi.h>

#include <vector>

QString OsLogin() {
    wchar_t name[257];
    DWORD size = 257;
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
}

bool OnlyLoopback() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // When the buffer is too small, the call writes the needed size into size and the next round
    // allocates it. The adapter list can grow in between, hence more than one retry.
    for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        return false;
    // Adapters that are not up do not count against the answer.
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next)
        if (a->IfType != IF_TYPE_SOFTWARE_LOOPBACK && a->OperStatus == IfOperStatusUp)
            return false;
    return true;
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function; the one in Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool ProtectLikeSystemFile(const QString& path) {
    BYTE adminsBuffer[SECURITY_MAX_SID_SIZE], systemBuffer[SECURITY_MAX_SID_SIZE],
        usersBuffer[SECURITY_MAX_SID_SIZE];
    PSID admins = adminsBuffer, system = systemBuffer, users = usersBuffer;
    DWORD size = sizeof adminsBuffer;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size))
        return false;
    // CreateWellKnownSid overwrites size with the SID's length, so it is reset to the full buffer
    // before each call.
    size = sizeof systemBuffer;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size))
        return false;
    size = sizeof usersBuffer;
    if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size))
        return false;

    EXPLICIT_ACCESSW access[3] = {};
    const PSID sids[3] = {admins, system, users};
    for (int i = 0; i < 3; ++i) {
        // Administrators and the system get full control, users only read.
        access[i].grfAccessPermissions = i < 2 ? GENERIC_ALL : GENERIC_READ;
        access[i].grfAccessMode = SET_ACCESS;
        access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        // With TRUSTEE_IS_SID the name field carries a SID pointer, not text.
        access[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    PACL acl = nullptr;
    if (SetEntriesInAclW(3, access, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring name = path.toStdWString();
    // The protected flag keeps the folder's inheritable entries out, leaving just the three set
    // here.
    const DWORD result =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                  PROTECTED_DACL_SECURITY_INFORMATION,
                              admins, nullptr, acl, nullptr);
    LocalFree(acl);
    if (result != ERROR_SUCCESS)
        return false;
    // The owner is read back, so success means that the change really took hold.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so it is compared before that memory is freed.
    const bool taken = EqualSid(owner, admins);
    LocalFree(descriptor);
    return taken;
}

bool SpoilPolicyFile(const QString&, const QString&, const QString&) {
    return false;
}

QString OpenFolderAbove(const QString&) {
    return {};
}
