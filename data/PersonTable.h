#pragma once

#include <QString>

// Every statement on dm_person is built here; windows never write SQL.
namespace PersonTable {

inline constexpr const char* CharsetStatement =
    "SET NAMES cp1251; set character_set_database=cp1251;";

// `schema`.dm_person, with every backquote of the schema name doubled.
QString TableReference(const QString& schema);

QString PickerListing(const QString& schema);    // prs_id, prs_name of active rows by name
QString Registration(const QString& schema);     // :V0 login, :V1 digest, :V2 prs_id
QString DirectoryListing(const QString& schema); // prs_id, prs_name, prs_position, prs_login
QString Insertion(const QString& schema);        // :V0 name, :V1 position
QString DeletionCheck(const QString& schema);    // prs_login of :V0
QString Deletion(const QString& schema);         // row :V0, only while it has no login

// What prs_password holds: the MD5 of the password as the connection encodes it (CP1251 after
// the character-set statement), 32 lower-case hexadecimal digits.
QString PasswordDigest(const QByteArray& encoded);

} // namespace PersonTable
