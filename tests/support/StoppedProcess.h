#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/types.h>

// True once every thread of the process has stopped: kill(SIGSTOP) returns before they all have,
// and a thread still running may answer a request sent meanwhile.
inline bool Stopped(pid_t pid) {
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        const QByteArray text = stat.readAll();
        const qsizetype state = text.lastIndexOf(')') + 2;
        if (state >= text.size() || (text[state] != 'T' && text[state] != 't'))
            return false;
    }
    return !ids.isEmpty();
}
