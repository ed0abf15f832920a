#include "TlsPolicy.h"

#include "ServerKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef ORVALIN_TLS_POLICY_FILE
#define ORVALIN_TLS_POLICY_FILE "/etc/orvalin-registrator/tls.conf"
#endif

namespace {

// Far beyond two lines of paths; a larger file is not one of ours.
constexpr qint64 MaxFileSize = 64 * 1024;

[[noreturn]] void Refuse(const QString& path, const QString& what) {
    throw ETlsPolicyError(QStringLiteral("Файл настройки TLS «%1»: %2. Соединение не установлено")
                              .arg(path, what)
                              .toStdString());
}

} // namespace

QString TlsPolicy::SystemFile() {
    return QStringLiteral(ORVALIN_TLS_POLICY_FILE);
}

TlsPolicy TlsPolicy::Read(const QString& path) {
    // A link to nowhere is a file the administrator meant to be there.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Refuse(path, QStringLiteral("файл не читается"));
    const QByteArray content = file.read(MaxFileSize + 1);
    if (content.size() > MaxFileSize)
        Refuse(path, QStringLiteral("файл слишком велик"));

    TlsPolicy policy;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        const QString where = QStringLiteral("строка %1: ").arg(i + 1);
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
        if (target == &policy.ServerPublicKey && !ServerKey::Usable(value))
            Refuse(path, where + QStringLiteral("в файле «%1» нет открытого ключа RSA в формате "
                                                "PEM, или он не читается")
                                     .arg(value));
        *target = value;
    }
    if (!policy.Required() && policy.ServerPublicKey.isEmpty())
        Refuse(path, QStringLiteral("не указан ни ssl-ca, ни ssl-capath, ни server-public-key"));
    return policy;
}
