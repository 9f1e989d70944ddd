#include "services/chat/outbox/chat_outbox_cache.h"

#include "utils/async/cpu_pool.h"
#include "utils/files/plain_file_name.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace tolvik {

ChatOutboxCache::ChatOutboxCache(std::optional<QString> folder) : _folder(std::move(folder)) {}

QString ChatOutboxCache::folder() const
{
    if (_folder)
        return *_folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1String("/chat_outbox");
}

QString ChatOutboxCache::queueFolder() const
{
    const QString base = _folder ? *_folder : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return base + QLatin1String("/chat_outbox_v2");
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
        if (!makePrivateFolder(media))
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
        // A copy takes its source's mode; a person's attachment is theirs alone.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

QCoro::Task<int> ChatOutboxCache::sweepExcept(QSet<QString> kept, QString queueFolder)
{
    const QString media = folder();
    std::function<int()> sweep = [media, kept, queueFolder]() -> int {
        const QDir dir(media);
        if (!dir.exists())
            return 0;
        QSet<QString> keptFiles;
        for (const QString& path : kept)
            keptFiles.insert(QFileInfo(path).absoluteFilePath());
        QList<QByteArray> queues;
        if (!queueFolder.isEmpty()) {
            for (const QFileInfo& file : QDir(queueFolder).entryInfoList(QDir::Files)) {
                QFile queue(file.absoluteFilePath());
                if (queue.open(QIODevice::ReadOnly))
                    queues.append(queue.readAll());
            }
        }
        int removed = 0;
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QByteArray name = file.fileName().toUtf8();
            const bool named = std::any_of(queues.begin(), queues.end(),
                                           [&name](const QByteArray& queue) { return queue.contains(name); });
            if (!named && !keptFiles.contains(file.absoluteFilePath()) && QFile::remove(file.absoluteFilePath()))
                ++removed;
        }
        return removed;
    };
    try {
        co_return co_await runOnPool(std::move(sweep));
    } catch (...) {
        logCaughtFailure(logCategory("chat.outbox"), "sweeping the media copies");
        co_return 0;
    }
}

} // namespace tolvik
