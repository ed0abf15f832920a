#include "data/TlsPolicy.h"

#include "data/RootFile.h"
#include "data/ServerKey.h"
#include "data/TlsPolicyFile.h"

#include <QDir>

namespace {

// Far beyond two lines of paths, or a key in PEM; a larger file is not one of ours.
constexpr qint64 MaxFileSize = 64 * 1024;

// Callers rely on this not returning: the code after a call takes the refused condition as
// excluded. The two-argument arg() fills both places in one pass, so a path that itself holds "%2"
// is shown unchanged.
[[noreturn]] void Refuse(const QString& path, const QString& what) {
    throw ETlsPolicyError(QStringLiteral("Файл настройки TLS «%1»: %2. Соединение не установлено")
                              .arg(path, what)
                              .toStdString());
}

// The files the policy names are held to its own rule: whoever could replace the pinned key or a
// CA would decide whom the password goes to. Why `value`, named by `key`, is not taken, or empty.
QString Untaken(const char* key, const QString& value, const RootFile& file) {
    if (file.refusal.isEmpty())
        return {};
    return QStringLiteral("%1 «%2» не принят: %3").arg(QLatin1String(key), value, file.refusal);
}

} // namespace

QString TlsPolicy::SystemFile() {
    return TlsPolicyFile::SystemPath();
}

TlsPolicy TlsPolicy::Read(const QString& path) {
    // A link to nowhere is a file the administrator meant to be there.
    const RootFile file = RootFile::Read(path, MaxFileSize);
    if (file.absent)
        return {};
    if (!file.refusal.isEmpty())
        Refuse(path, file.refusal);
    QByteArray content = file.content;
    if (content.size() > MaxFileSize)
        Refuse(path, QStringLiteral("файл слишком велик"));
    if (content.startsWith("\xEF\xBB\xBF")) // the byte-order mark some editors write
        content.remove(0, 3);

    TlsPolicy policy;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const QString where = QStringLiteral("строка %1: ").arg(i + 1);
        // A NUL would cut a path short, and no path of ours holds a control character.
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
                Refuse(path, where + QStringLiteral("недопустимый символ с кодом %1")
                                         .arg(static_cast<unsigned char>(c)));
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            Refuse(path, where + QStringLiteral("ожидается «параметр = путь»"));
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        QString* target = key == "ssl-ca"              ? &policy.CaFile
                          : key == "ssl-capath"        ? &policy.CaPath
                          : key == "server-public-key" ? &policy.ServerPublicKey
                                                       : nullptr;
        if (!target)
            Refuse(path,
                   where + QStringLiteral("неизвестный параметр «%1» (допустимы только ssl-ca, "
                                          "ssl-capath и server-public-key)")
                               .arg(QString::fromUtf8(key)));
        if (!target->isEmpty())
            Refuse(path,
                   where +
                       QStringLiteral("параметр «%1» задан дважды").arg(QString::fromUtf8(key)));
        // A relative path would depend on the folder the program happens to start in.
        if (!QDir::isAbsolutePath(value) || value.contains(QChar(0)))
            Refuse(path, where + QStringLiteral("нужен абсолютный путь"));
        if (target == &policy.ServerPublicKey) {
            const RootFile key = RootFile::Read(value, MaxFileSize);
            if (const QString why = Untaken("server-public-key", value, key); !why.isEmpty())
                Refuse(path, where + why);
            const int bits =
                key.absent || key.content.size() > MaxFileSize ? 0 : ServerKey::Bits(key.content);
            if (bits == 0)
                Refuse(path,
                       where + QStringLiteral("в файле «%1» нет открытого ключа RSA в формате "
                                              "PEM, или он не читается")
                                   .arg(value));
            if (bits < ServerKey::MinimumBits)
                Refuse(path, where + QStringLiteral("ключ RSA в файле «%1» длиной %2 бит, а нужно "
                                                    "не меньше %3")
                                         .arg(value)
                                         .arg(bits)
                                         .arg(ServerKey::MinimumBits));
        }
        *target = value;
    }
    if (!policy.Required() && policy.ServerPublicKey.isEmpty())
        Refuse(path, QStringLiteral("не указан ни ssl-ca, ни ssl-capath, ни server-public-key"));
    // Told here, not later as the server's TLS failing. Only checked: the library reads them.
    const auto require = [&path](const char* key, const QString& value, const RootFile& file,
                                 const QString& missing) {
        if (file.absent)
            Refuse(path, missing.arg(value));
        if (const QString why = Untaken(key, value, file); !why.isEmpty())
            Refuse(path, why);
    };
    if (!policy.CaFile.isEmpty())
        require("ssl-ca", policy.CaFile, RootFile::Read(policy.CaFile, 0),
                QStringLiteral("файл центра сертификации ssl-ca «%1» не найден или не читается"));
    if (!policy.CaPath.isEmpty())
        require("ssl-capath", policy.CaPath, RootFile::CheckFolder(policy.CaPath, 0),
                QStringLiteral("папка центров сертификации ssl-capath «%1» не найдена или не "
                               "читается"));
    return policy;
}
