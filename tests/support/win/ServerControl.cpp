#include "tests/support/ServerControl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <windows.h>

#include <atomic>
#include <string>

// Under Wine the servers are Linux processes: each call is a request to the helper the harness
// runs beside the test (scripts/lib/windows/wine-bed.sh), a file in its folder ORVALIN_WINE_BED.
// A real Windows has no such helper, and these fail.

namespace {

// A function of Wine's kernel32; nullptr outside Wine.
template <typename Function> Function WineFunction(const char* name) {
    // Through the generic function type: FARPROC's own does not match.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// Wine's own conversions between its DOS and Unix names of a file.
QString UnixName(const QString& path) {
    const auto convert = WineFunction<char*(CDECL*)(LPCWSTR)>("wine_get_unix_file_name");
    const std::wstring wide = path.toStdWString();
    char* unix = convert ? convert(wide.c_str()) : nullptr;
    if (!unix)
        return {};
    const QString name = QString::fromUtf8(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return name;
}

QString DosName(const QString& unixPath) {
    const auto convert = WineFunction<WCHAR*(CDECL*)(const char*)>("wine_get_dos_file_name");
    WCHAR* dos = convert ? convert(unixPath.toUtf8().constData()) : nullptr;
    if (!dos)
        return {};
    const QString name = QString::fromWCharArray(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return name;
}

QString Bed() {
    static const QString bed = DosName(qEnvironmentVariable("ORVALIN_WINE_BED"));
    return bed;
}

// Sends one request, a word a line, and waits for its exit status; true when it is 0.
bool Ask(const QStringList& request, int timeoutMs = 130000) {
    static std::atomic<int> next{0};
    if (Bed().isEmpty()) {
        qWarning("no Linux side to ask: ORVALIN_WINE_BED names no folder (not under the harness)");
        return false;
    }
    const QString base = QString("%1/%2").arg(Bed()).arg(next++);
    {
        QFile file(base + ".tmp");
        if (!file.open(QIODevice::WriteOnly) || file.write(request.join('\n').toUtf8() + '\n') < 0)
            return false;
    }
    if (!QFile::rename(base + ".tmp", base + ".req"))
        return false;
    QFile done(base + ".done");
    QElapsedTimer clock;
    clock.start();
    while (!done.open(QIODevice::ReadOnly)) {
        if (clock.elapsed() > timeoutMs) {
            qWarning("the Linux side did not answer %s", qPrintable(request.join(' ')));
            return false;
        }
        QThread::msleep(5);
    }
    const bool ok = done.readAll().trimmed() == "0";
    done.remove();
    return ok;
}

} // namespace

bool PauseServer(qint64 pid) {
    return Ask({"pause", QString::number(pid)});
}

bool ResumeServer(qint64 pid) {
    return Ask({"resume", QString::number(pid)});
}

bool EndServer(qint64 pid, bool force) {
    return Ask({"end", QString::number(pid), force ? "KILL" : "TERM"});
}

bool ServerAlive(qint64 pid) {
    return Ask({"alive", QString::number(pid)});
}

bool StartServers(const QString& dir) {
    return Ask({"start", UnixName(dir)});
}

bool StopServers(const QString& dir) {
    return Ask({"stop", UnixName(dir)});
}

bool RestartServerIn(const QString& dir, const QString& name, unsigned port,
                     const QStringList& options) {
    return Ask(QStringList{"restart", UnixName(dir), name, QString::number(port)} + options);
}

bool DropPackets(unsigned port, bool drop) {
    return Ask({drop ? "drop" : "undrop", QString::number(port)});
}

QString ScratchParent() {
    return Bed();
}
