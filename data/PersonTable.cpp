#include "data/PersonTable.h"

#include <QCryptographicHash>

namespace PersonTable {

QString TableReference(const QString& schema) {
    QString quoted = schema;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1String("`.dm_person");
}

QString PickerListing(const QString& schema) {
    return QLatin1String("SELECT prs_id, prs_name FROM ") + TableReference(schema) +
           QLatin1String(" WHERE prs_exec = 1 ORDER BY prs_name");
}

QString Registration(const QString& schema) {
    return QLatin1String("UPDATE ") + TableReference(schema) +
           QLatin1String(" SET prs_login = :V0, prs_password = :V1, prs_reg = 1"
                         " WHERE prs_id = :V2");
}

// Made here rather than by the server's MD5(): MySQL 9.6 and later have no MD5() unless the
// administrator installs component_classic_hashing, and a password in the statement's text lands
// in clear in the server's general, slow and binary logs and in its statement history, where a
// careful site keeps no password. The value is the one the server's MD5() stored.
QString PasswordDigest(const QByteArray& encoded) {
    return QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Md5).toHex());
}

QString DirectoryListing(const QString& schema) {
    return QLatin1String("SELECT prs_id, prs_name, prs_position, prs_login FROM ") +
           TableReference(schema) + QLatin1String(" WHERE prs_exec = 1 ORDER BY prs_name");
}

QString Insertion(const QString& schema) {
    return QLatin1String("INSERT INTO ") + TableReference(schema) +
           QLatin1String(" (prs_name, prs_position, prs_exec, prs_reg) VALUES (:V0, :V1, 1, 0)");
}

QString DeletionCheck(const QString& schema) {
    return QLatin1String("SELECT prs_login FROM ") + TableReference(schema) +
           QLatin1String(" WHERE prs_id = :V0");
}

QString Deletion(const QString& schema) {
    // The login is checked by the deletion itself, so one registered since the check was read
    // keeps his row. LENGTH: '' = ' ' holds under the usual collations, and spaces are a login.
    return QLatin1String("DELETE FROM ") + TableReference(schema) +
           QLatin1String(" WHERE prs_id = :V0 AND (prs_login IS NULL OR LENGTH(prs_login) = 0)");
}

} // namespace PersonTable
