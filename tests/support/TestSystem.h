#pragma once

#include <QString>

// Test helpers whose bodies differ between the systems.

// The operating system's name of the user running the test, which Connector/C sends when the
// user name is empty.
QString OsLogin();

// True when this process's network has no interface but the loopback one.
bool OnlyLoopback();

// True when the test runs under Wine, which lacks some of Windows (certificate chains in
// Schannel): the cases that need those are skipped there with the reason.
bool UnderWine();
inline constexpr char WineCannotVerifyTls[] =
    "Wine's Schannel cannot verify a certificate chain (CertCreateCertificateChainEngine fails): "
    "needs a real Windows";

// Wine draws "MS Sans Serif" with its Tahoma, wider than the face the windows were laid out for.
inline constexpr char WineDrawsAnotherFace[] =
    "Wine draws MS Sans Serif with Tahoma, whose widths are not the design's: needs a real Windows";
// Wine 8's BCryptEncrypt has no RSA-OAEP (BCRYPT_PAD_OAEP: "not implemented").
inline constexpr char WineHasNoRsaOaep[] =
    "Wine 8's BCryptEncrypt does not implement BCRYPT_PAD_OAEP: needs a real Windows";
// Wine 8 refuses TCP_MAXRT (WSAENOPROTOOPT): nothing bounds how long unacknowledged data waits.
inline constexpr char WineHasNoMaxRt[] =
    "Wine 8 refuses TCP_MAXRT, so nothing bounds unacknowledged data: needs a real Windows";
// Wine 8's Schannel faults (an access violation in QueryContextAttributesW) after refusing a
// server that offers TLS 1.1 only.
inline constexpr char WineSchannelFaultsOnOldTls[] =
    "Wine 8's Schannel crashes in QueryContextAttributesW after refusing a TLS 1.1 server: needs "
    "a real Windows";
// Wine keeps no owner or access list of a file apart from its Unix mode.
inline constexpr char WineKeepsNoFileAcl[] =
    "Wine keeps no owner or access list of a file, so none can be made the administrators'";

// Gives a file the test wrote the protection the site's policy file must have; false when the
// file does not have it afterwards. Linux: nothing, /etc protects it. Windows: owned by the
// Administrators group, writable only by them and SYSTEM.
bool ProtectLikeSystemFile(const QString& path);

// Spoils the policy file (or its folder) the way `kind` names: "another owner" (given to the
// unprivileged user nobody), "group-writable", "folder open to all" (the file's folder), "fifo"
// (one made in its place). Linux only: false on Windows, and when the system refuses.
bool SpoilPolicyFile(const QString& kind, const QString& path, const QString& folder);
// The first folder above `path` that is not root's alone (a clone under /tmp has one), or empty:
// the policy file is refused below such a folder, as it must be. Always empty on Windows, where
// the policy file's own access list is what is checked.
QString OpenFolderAbove(const QString& path);
