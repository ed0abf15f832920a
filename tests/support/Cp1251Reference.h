#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// CP1251 as the system's converter writes it, not the program's own table: what every test
// compares the program's bytes with (glibc's iconv; WideCharToMultiByte on Windows). nullopt when
// CP1251 cannot hold the text; U+0000 it holds.
std::optional<QByteArray> ReferenceCp1251(const QString& text);

// The bytes the server must hold for a text sent over a CP1251 connection.
inline QByteArray Cp1251Bytes(const QString& text) {
    const std::optional<QByteArray> bytes = ReferenceCp1251(text);
    if (!bytes)
        qFatal("not CP1251 text");
    return *bytes;
}
