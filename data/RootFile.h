#pragma once

#include <QByteArray>
#include <QString>

// A file only the administrator may have written, read as sshd reads its own: the file and every
// folder on its path must belong to root and be writable by nobody else, links checked at each
// step (also the folders a link passes through), and only a regular file is read, opened without
// blocking (a FIFO or a device could hold the program up for ever).
// Windows (win/RootFile.cpp): the file and every folder from the volume's root, none a link,
// judged by win/AdminOnly.h; and a file that is not there, in a folder someone else could have
// taken it from, is refused rather than absent.
struct RootFile {
    bool absent = false; // neither the file nor a link of that name is there
    QString refusal;     // why it is not read (Russian); empty once read
    QByteArray content;

    // Reads at most `maxSize` + 1 bytes, so a caller tells a file that is too large.
    static RootFile Read(const QString& path, qint64 maxSize);
    // A folder held to the same rule, and every entry in it read as Read reads a file (at most
    // `maxSize` + 1 bytes each, kept nowhere); the refusal names the first entry refused.
    static RootFile CheckFolder(const QString& path, qint64 maxSize);
};
