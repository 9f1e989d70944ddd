#include "services/chat/outbox/chat_outbox_cache.h"

#include "utils/async/cpu_pool.h"
#include "utils/files/plain_file_name.h"
#include "utils/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tolvik {

ChatOutboxCache::ChatOutboxCache(std::optional<QString> folder) : _folder(std::move(folder)) {}

QString ChatOutboxCache::folder() const
{
    if (_folder)
        return *_folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1String("/chat_outbox");
}

QString ChatOutboxCache::copyName(const QString& id, const QString& baseName)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_\\-.]"));
    QString cleaned = baseName;
    cleaned.replace(unsafe, QStringLiteral("_"));
    return plainFileName(id + QLatin1String("__") + cleaned, id);
}

QCoro::Task<QString> ChatOutboxCache::stash(QString id, QString path)
{
    const QString given = path;
    const QString media = folder();
    std::function<QString()> copy = [id, given, media]() -> QString {
        QString filePath = given;
        if (filePath.startsWith(QLatin1String("file://")))
            filePath = QUrl(filePath).toLocalFile();
        const QFileInfo source(filePath);
        if (!source.isFile())
            return given;
        if (!QDir().mkpath(media))
            return given;
        const QString root = QFileInfo(media).canonicalFilePath() + u'/';
        if (source.canonicalFilePath().startsWith(root))
            return filePath; // already a copy
        const QString target = media + u'/' + copyName(id, source.fileName());
        const QFileInfo existing(target);
        if (existing.isFile() && existing.size() == source.size())
            return target;
        if (existing.exists() && !QFile::remove(target))
            return given;
        if (!QFile::copy(filePath, target))
            return given;
        return target;
    };
    try {
        co_return co_await runOnPool(std::move(copy));
    } catch (...) {
        // The send goes on with the source file.
        logCaughtFailure(logCategory("chat.outbox"), "stashing a media file");
        co_return given;
    }
}

QCoro::Task<void> ChatOutboxCache::evict(QString id)
{
    const QDir media(folder());
    if (!media.exists())
        co_return;
    const QString prefix = id + QLatin1String("__");
    for (const QFileInfo& file : media.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // A copy that cannot be deleted is left behind.
        if (file.fileName().startsWith(prefix))
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace tolvik
