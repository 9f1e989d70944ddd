#include "database/chat/chat_media_store.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_db_values.h"
#include "database/chat/media_record.h"
#include "database/sqlite_db.h"
#include "models/chat/media/chat_media_url.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace chat_db_media {

const QStringList kMediaColumns = {
    QStringLiteral("id"),          QStringLiteral("message_id"),      QStringLiteral("remote_url"),
    QStringLiteral("thumbnail_url"), QStringLiteral("local_path"),    QStringLiteral("sha256"),
    QStringLiteral("mime_type"),   QStringLiteral("size"),            QStringLiteral("download_status"),
    QStringLiteral("gallery_state"), QStringLiteral("last_accessed"), QStringLiteral("last_verified"),
    QStringLiteral("downloaded_at"),
};

QString selectMedia(const QString& where)
{
    return QStringLiteral("SELECT ") + kMediaColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM media WHERE ") + where;
}

MediaRecord recordOf(const SqlRow& row)
{
    return MediaRecord::fromMap(chat_db::rowToJson(row, kMediaColumns));
}

QList<MediaRecord> recordsOf(const SqlRows& rows)
{
    QList<MediaRecord> out;
    for (const SqlRow& row : rows.rows)
        out.append(recordOf(row));
    return out;
}

// The key's own "\", "%" and "_" are literal in the LIKE pattern.
QString likeEscaped(const QString& key)
{
    QString out;
    out.reserve(key.size() * 2);
    for (const QChar ch : key) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            out.append(QLatin1Char('\\'));
        out.append(ch);
    }
    return out;
}

} // namespace chat_db_media

ChatMediaStore::ChatMediaStore(ChatCacheFile& file)
    : _file(file)
{
}

QCoro::Task<void> ChatMediaStore::upsertMedia(MediaRecord record)
{
    const Json map = record.toMap();
    QList<SqlValue> params;
    for (const QString& column : chat_db_media::kMediaColumns)
        params.append(chat_db::fromJson(map[column.toStdString()]));
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO media (") + chat_db_media::kMediaColumns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + chat_db::placeholders(params.size(), QStringLiteral(", ")) + QStringLiteral(")");
    co_await _file.runSwallowed(sql, params, QStringLiteral("upsertMedia"));
}

QCoro::Task<std::optional<MediaRecord>> ChatMediaStore::getMediaByUrl(QString remoteUrl)
{
    std::optional<MediaRecord> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> exact{SqlValue(remoteUrl)};
        const SqlRows rows = co_await db->query(chat_db_media::selectMedia(QStringLiteral("remote_url = ? LIMIT 1")), exact);
        if (!rows.isEmpty()) {
            out = chat_db_media::recordOf(rows.rows.first());
            co_return out;
        }
        // A re-signed address of the same stored file: same object path, new token.
        const QString key = StableMediaCacheKey::stableKey(remoteUrl);
        if (key == remoteUrl)
            co_return out;
        QList<SqlValue> like{SqlValue(QStringLiteral("%/") + chat_db_media::likeEscaped(key) + QStringLiteral("%"))};
        const SqlRows candidates = co_await db->query(
            chat_db_media::selectMedia(QStringLiteral("remote_url LIKE ? ESCAPE '\\' LIMIT 20")), like);
        for (const SqlRow& row : candidates.rows) {
            const std::optional<QString> stored = row.value(u"remote_url").asText();
            if (stored && StableMediaCacheKey::stableKey(*stored) == key) {
                out = chat_db_media::recordOf(row);
                break;
            }
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getMediaByUrl failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<std::optional<MediaRecord>> ChatMediaStore::getMediaByMessageId(QString messageId)
{
    std::optional<MediaRecord> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(messageId)};
        const SqlRows rows = co_await db->query(chat_db_media::selectMedia(QStringLiteral("message_id = ? LIMIT 1")), params);
        if (!rows.isEmpty())
            out = chat_db_media::recordOf(rows.rows.first());
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getMediaByMessageId failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<QList<MediaRecord>> ChatMediaStore::getAllMediaByMessageId(QString messageId)
{
    QList<MediaRecord> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(messageId)};
        const SqlRows rows = co_await db->query(chat_db_media::selectMedia(QStringLiteral("message_id = ?")), params);
        out = chat_db_media::recordsOf(rows);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getAllMediaByMessageId failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<QList<MediaRecord>> ChatMediaStore::getCachedMediaRecords()
{
    QList<MediaRecord> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const SqlRows rows =
            co_await db->query(chat_db_media::selectMedia(QStringLiteral("local_path IS NOT NULL AND local_path != ''")));
        out = chat_db_media::recordsOf(rows);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getCachedMediaRecords failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<void> ChatMediaStore::updateMediaStatus(QString id, MediaDownloadStatus status, std::optional<QString> localPath,
                                                        std::optional<Instant> downloadedAt)
{
    QString sql = QStringLiteral("UPDATE media SET download_status = ?");
    QList<SqlValue> params{SqlValue(static_cast<int>(status))};
    if (localPath) {
        sql += QStringLiteral(", local_path = ?");
        params.append(SqlValue(*localPath));
    }
    if (downloadedAt) {
        sql += QStringLiteral(", downloaded_at = ?");
        params.append(SqlValue(formatWireTime(*downloadedAt)));
    }
    sql += QStringLiteral(" WHERE id = ?");
    params.append(SqlValue(id));
    co_await _file.runSwallowed(sql, params, QStringLiteral("updateMediaStatus"));
}

QCoro::Task<void> ChatMediaStore::updateGalleryState(QString id, MediaGalleryState state)
{
    QList<SqlValue> params{SqlValue(static_cast<int>(state)), SqlValue(id)};
    co_await _file.runSwallowed(QStringLiteral("UPDATE media SET gallery_state = ? WHERE id = ?"), params,
                          QStringLiteral("updateGalleryState"));
}

QCoro::Task<void> ChatMediaStore::deleteMedia(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await _file.runSwallowed(QStringLiteral("DELETE FROM media WHERE id = ?"), params, QStringLiteral("deleteMedia"));
}

} // namespace tolvik
