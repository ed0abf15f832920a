// Windows: whether the policy file and the folders above it are the administrators' alone,
// judged on security descriptors built here (Wine keeps none of its own for a file), and what
// the reading makes of a file that is not there.
#include "data/win/AdminOnly.h"
#include "data/RootFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sddl.h>

namespace {

// A user's account, as a site's would be; no name is found for it.
const QString User = QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001");
// Marks a row whose last entry is made a callback entry (SDDL as Wine reads it has none).
const QString Callback = QStringLiteral("+callback");
const QString Installer =
    QStringLiteral("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");

// The name Windows gives the account `sid` (an SDDL alias or a SID) in its language, or the SID
// itself for an account it knows no name of.
QString AccountShown(const QString& sid) {
    PSID account = nullptr;
    if (!ConvertStringSidToSidW(reinterpret_cast<LPCWSTR>(sid.utf16()), &account))
        return sid;
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    const QString shown =
        LookupAccountSidW(nullptr, account, name, &nameSize, domain, &domainSize, &use)
            ? QString::fromWCharArray(name)
            : sid;
    LocalFree(account);
    return shown;
}

} // namespace

class AdminOnlyTest : public QObject {
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
    void unreadableDescriptor();
    void foldersAbove_data();
    void foldersAbove();
    void notThere();
};

// SDDL: BA Administrators, SY SYSTEM, BU Users, AU Authenticated Users, WD Everyone (as an
// account), CO CREATOR OWNER; USER a single user. Rights: FA all, FR read, FW write, GA, GW
// generic, SD delete, WD the DACL, WO the owner; 0x40 deleting entries of a folder, 0x2 writing
// data (in a folder: adding a file), 0x4 appending (adding a folder). Flags: ID inherited,
// IO inherit-only, OI CI inherited by files, folders. "refusal" holds a word of the refusal
// ("account:SID": the name Windows gives that account in its language, which it names), or
// is empty when the object is trusted.
void AdminOnlyTest::judge_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("sddl");
    QTest::addColumn<QString>("refusal");

    const QString admins = "(A;;FA;;;BA)(A;;FA;;;SY)";
    QTest::newRow("the documented file: Administrators own, Users read")
        << false << "O:BAG:SYD:PAI(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)"
        << "";
    QTest::newRow("SYSTEM owns the file") << false << "O:SYD:(A;;FA;;;SY)(A;;FR;;;BU)"
                                          << "";
    QTest::newRow("C:\\ as Windows ships it")
        << true
        << "O:" + Installer +
               "D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
               "(A;OICIIO;SDGXGWGR;;;AU)(A;;0x4;;;AU)"
        << "";
    QTest::newRow("ProgramData as Windows ships it")
        << true
        << "O:SYG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)"
           "(A;OICI;0x1200a9;;;BU)(A;CI;0x100116;;;BU)"
        << "";
    QTest::newRow("the documented folder") << true
                                           << "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
                                              "(A;OICI;0x1200a9;;;BU)"
                                           << "";

    QTest::newRow("a user owns the file")
        << false << "O:" + User + "D:" + admins << "владелец файла";
    QTest::newRow("Users own the file") << false << "O:BUD:" + admins << "владелец файла";
    QTest::newRow("a user made the folder before the administrator")
        << true << "O:" + User + "D:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + User + ")"
        << "владелец папки";

    QTest::newRow("NULL DACL on the file") << false << "NULL"
                                           << "любой";
    QTest::newRow("NULL DACL on a folder") << true << "NULL"
                                           << "любой";
    QTest::newRow("empty DACL: no one but the owner") << false << "O:BAD:"
                                                      << "";

    // Each right that changes a file or a folder, to each kind of account, explicit and
    // inherited. A folder: deleting or renaming what it holds, or itself, or its owner or DACL.
    const struct {
        const char* name;
        bool folder;
        const char* ace;
        const char* account;
    } rights[] = {
        {"Users may write", false, "(A;;FW;;;BU)", "account:BU"},
        {"Users may write, inherited", false, "(A;ID;0x2;;;BU)", "account:BU"},
        {"Users may append", false, "(A;;0x4;;;BU)", "account:BU"},
        {"Users have generic write", false, "(A;;GW;;;BU)", "account:BU"},
        {"Authenticated Users may delete", false, "(A;;SD;;;AU)", "account:AU"},
        {"Everyone may change the DACL", false, "(A;;WD;;;WD)", "account:WD"},
        {"Everyone may change the DACL, inherited", false, "(A;ID;WD;;;WD)", "account:WD"},
        {"CREATOR OWNER may take the ownership", false, "(A;;WO;;;CO)", "account:CO"},
        {"Users may delete the folder's entries", true, "(A;;0x40;;;BU)", "account:BU"},
        {"Authenticated Users may delete the folder", true, "(A;;SD;;;AU)", "account:AU"},
        {"Everyone may change the folder's DACL, inherited", true, "(A;OICIID;WD;;;WD)",
         "account:WD"},
        {"CREATOR OWNER has full control of the folder", true, "(A;;FA;;;CO)", "account:CO"},
        {"Users may take the folder's ownership", true, "(A;CI;WO;;;BU)", "account:BU"},
    };
    for (const auto& row : rights)
        QTest::newRow(row.name) << row.folder << "O:BAD:" + admins + row.ace << row.account;
    QTest::newRow("a user has full control")
        << false << "O:BAD:" + admins + "(A;;GA;;;" + User + ")"
        << "account:" + User;
    QTest::newRow("Users may change attributes only")
        << false << "O:BAD:" + admins + "(A;;0x100;;;BU)(A;;0x10;;;BU)"
        << "";
    QTest::newRow("Users' write is inherit-only")
        << false << "O:BAD:" + admins + "(A;OICIIO;FA;;;BU)"
        << "";
    QTest::newRow("Users denied, administrators allowed")
        << false << "O:BAD:(D;;FA;;;BU)" + admins << "";
    QTest::newRow("deleting entries means nothing for a file")
        << false << "O:BAD:" + admins + "(A;;0x40;;;BU)"
        << "";
    QTest::newRow("a callback entry")
        << false << "O:BAD:" + admins + "(A;;FR;;;BU)" + Callback << "непривычного вида";

    QTest::newRow("a user has full control of the folder, inherited")
        << true << "O:BAD:" + admins + "(A;OICIID;FA;;;" + User + ")"
        << "account:" + User;
    QTest::newRow("Users may add files and folders") << true << "O:BAD:" + admins + "(A;;FW;;;BU)"
                                                     << "";
    QTest::newRow("CREATOR OWNER's full control is inherit-only")
        << true << "O:BAD:" + admins + "(A;OICIIO;FA;;;CO)"
        << "";
}

void AdminOnlyTest::judge() {
    QFETCH(bool, folder);
    QFETCH(QString, sddl);
    QFETCH(QString, refusal);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_DESCRIPTOR nullDacl;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    if (sddl == "NULL") { // Wine reads "D:NO_ACCESS_CONTROL" as an empty DACL
        QVERIFY(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
        QVERIFY(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
        QVERIFY(SetSecurityDescriptorOwner(&nullDacl, admins, FALSE));
        QVERIFY(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
    } else {
        const bool callback = sddl.endsWith(Callback);
        sddl.chop(callback ? Callback.size() : 0);
        QVERIFY2(
            ConvertStringSecurityDescriptorToSecurityDescriptorW(
                reinterpret_cast<LPCWSTR>(sddl.utf16()), SDDL_REVISION_1, &descriptor, nullptr),
            qPrintable(sddl));
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        void* last = nullptr;
        if (callback) {
            QVERIFY(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && dacl);
            QVERIFY(GetAce(dacl, dacl->AceCount - 1, &last));
            // The same layout, with no condition after the account.
            static_cast<ACE_HEADER*>(last)->AceType = ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
        }
    }
    const QString name = QStringLiteral("C:\\ProgramData\\Orvalin");
    const QString why = AdminOnly::Untrusted(
        descriptor ? descriptor : &nullDacl,
        folder ? AdminOnly::Object::Folder : AdminOnly::Object::File, folder ? name : QString());
    LocalFree(descriptor);
    if (refusal.isEmpty()) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        return;
    }
    if (refusal.startsWith("account:"))
        refusal = AccountShown(refusal.mid(8));
    QVERIFY2(why.contains(refusal), qPrintable(why));
    // The folder is named, so the administrator knows which to set right.
    QCOMPARE(why.contains(name), folder);
}

void AdminOnlyTest::unreadableDescriptor() {
    QCOMPARE(AdminOnly::Untrusted(nullptr, AdminOnly::Object::File),
             QStringLiteral("права доступа к файлу не читаются"));
    char garbage[64] = {};
    QVERIFY(
        AdminOnly::Untrusted(garbage, AdminOnly::Object::Folder, "C:\\x").contains("не читаются"));
}

void AdminOnlyTest::foldersAbove_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("the policy file")
        << "C:\\ProgramData\\Orvalin\\tls.conf"
        << QStringList{"C:\\", "C:\\ProgramData", "C:\\ProgramData\\Orvalin"};
    QTest::newRow("in the root") << "D:\\tls.conf" << QStringList{"D:\\"};
    QTest::newRow("a share") << "\\\\server\\site\\Orvalin\\tls.conf"
                             << QStringList{"\\\\server\\site\\", "\\\\server\\site\\Orvalin"};
    QTest::newRow("a dot-dot") << "C:\\ProgramData\\..\\tls.conf" << QStringList{};
    QTest::newRow("relative") << "Orvalin\\tls.conf" << QStringList{};
    QTest::newRow("a device path") << "\\\\?\\C:\\Orvalin\\tls.conf" << QStringList{};
    QTest::newRow("Unix separators") << "C:/ProgramData/tls.conf" << QStringList{};
}

void AdminOnlyTest::foldersAbove() {
    QFETCH(QString, file);
    QFETCH(QStringList, folders);
    QCOMPARE(AdminOnly::FoldersAbove(file), folders);
}

// No file where its folder is not there either: nothing was set up, no policy. No file in a
// folder its user may change (every folder the test can make is one): he may have taken the
// administrator's file away, so it is refused.
void AdminOnlyTest::notThere() {
    QTemporaryDir dir(QDir::currentPath() + "/admin-only-XXXXXX");
    QVERIFY(dir.isValid());
    const RootFile noFolder = RootFile::Read(dir.filePath("gone/tls.conf"), 100);
    QVERIFY2(noFolder.absent && noFolder.refusal.isEmpty(), qPrintable(noFolder.refusal));
    const RootFile noFile = RootFile::Read(dir.filePath("tls.conf"), 100);
    QVERIFY(!noFile.absent);
    QVERIFY2(noFile.refusal.startsWith("файла нет, а убрать его мог не только администратор: "),
             qPrintable(noFile.refusal));
    QVERIFY2(noFile.refusal.contains("папк"), qPrintable(noFile.refusal));
    // Present in that folder: refused for the folder before the file is looked at.
    QFile file(dir.filePath("tls.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("ssl-ca = C:/site/ca.pem\n") > 0);
    file.close();
    const RootFile there = RootFile::Read(file.fileName(), 100);
    QVERIFY(!there.absent && there.content.isEmpty());
    QVERIFY2(there.refusal.contains("папк"), qPrintable(there.refusal));
}

QTEST_GUILESS_MAIN(AdminOnlyTest)
#include "AdminOnlyTest.moc"
