#include "services/chat/share/shared_media_queue.h"

#include "database/cache/app_databases_path.h"
#include "database/cache/preserve_on_downgrade.h"
#include "database/sqlite_db.h"
#include "services/auth/protected_data_gate.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"
#include "utils/time/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr const char* kShareQueueLog = "share.queue";

std::optional<QString> shareQueueText(const SqlRow& row, QStringView column)
{
    if (!row.hasColumn(column))
        return std::nullopt;
    return row.value(column).asText();
}

std::optional<qint64> shareQueueInt(const SqlRow& row, QStringView column)
{
    if (!row.hasColumn(column))
        return std::nullopt;
    return row.value(column).asInt64();
}

SqlValue shareQueueOptional(const std::optional<QString>& text)
{
    return text ? SqlValue(*text) : SqlValue();
}

QList<MessageMention> shareQueueMentionsFromText(const std::optional<QString>& text)
{
    QList<MessageMention> mentions;
    if (!text)
        return mentions;
    const std::optional<Json> parsed = parseJson(*text);
    if (!parsed || !parsed->is_array())
        return mentions;
    for (const Json& member : *parsed) {
        if (!member.is_object())
            continue;
        try {
            mentions.append(MessageMention::fromJson(member));
        } catch (const std::exception&) {
            // A malformed mention is dropped, not the row.
        }
    }
    return mentions;
}

void shareQueueCreateTable(SqliteConnection& connection)
{
    connection.executeScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS share_queue ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " batch_id TEXT NOT NULL,"
        " chat_id TEXT NOT NULL,"
        " type TEXT NOT NULL,"
        " content TEXT,"
        " file_path TEXT,"
        " mime_type TEXT,"
        " file_size INTEGER,"
        " caption TEXT,"
        " caption_mentions TEXT,"
        " status TEXT NOT NULL,"
        " attempts INTEGER NOT NULL DEFAULT 0,"
        " last_error TEXT,"
        " created_at_ms INTEGER NOT NULL,"
        " updated_at_ms INTEGER NOT NULL,"
        " owner_user_id TEXT,"
        " message_id TEXT);"
        "CREATE INDEX IF NOT EXISTS idx_share_queue_status ON share_queue(status);"
        "CREATE INDEX IF NOT EXISTS idx_share_queue_batch ON share_queue(batch_id);"));
}

void shareQueueAddColumn(SqliteConnection& connection, const QString& column)
{
    try {
        connection.execute(QStringLiteral("ALTER TABLE share_queue ADD COLUMN ") + column);
    } catch (const std::exception& error) {
        if (!QString::fromUtf8(error.what()).contains(QLatin1String("duplicate column"), Qt::CaseInsensitive))
            throw;
    }
}

void shareQueueUpgrade(SqliteConnection& connection, int from)
{
    if (from < 2)
        shareQueueAddColumn(connection, QStringLiteral("owner_user_id TEXT"));
    if (from < 3)
        shareQueueAddColumn(connection, QStringLiteral("message_id TEXT"));
    if (from < 4)
        shareQueueAddColumn(connection, QStringLiteral("caption_mentions TEXT"));
}

QList<ShareQueueItem> shareQueueItemsFrom(const SqlRows& rows)
{
    QList<ShareQueueItem> items;
    items.reserve(rows.size());
    for (const SqlRow& row : rows.rows)
        items.append(ShareQueueItem::fromMap(row));
    return items;
}

qint64 shareQueueNowMs()
{
    return Clock::instance().now().millis();
}

// The pause after the first, second and third failed attempt.
qint64 shareQueuePauseMs(int failedAttempts)
{
    switch (failedAttempts) {
    case 1: return 2000;
    case 2: return 8000;
    default: return 30000;
    }
}

// Marks the oldest queued item "uploading" and answers it, in one transaction
// so that an item is handed out once.
QCoro::Task<std::optional<ShareQueueItem>> shareQueueClaimNext(const std::shared_ptr<SqliteDb>& db, qint64 now)
{
    return db->transaction([now](SqliteConnection& connection) -> std::optional<ShareQueueItem> {
        const SqlRows rows = connection.query(QStringLiteral(
            "SELECT * FROM share_queue WHERE status = 'queued' ORDER BY created_at_ms ASC, id ASC LIMIT 1"));
        if (rows.isEmpty())
            return std::nullopt;
        ShareQueueItem item = ShareQueueItem::fromMap(rows.rows.first());
        connection.execute(QStringLiteral("UPDATE share_queue SET status = 'uploading', updated_at_ms = ? WHERE id = ?"),
                           {now, *item.id});
        item.status = ShareItemStatus::uploading;
        item.updatedAtMs = now;
        return item;
    });
}

// Removes a sent item's staged file once no other unsent row names it. Takes the staging folder
// rather than the queue: the queue can go with its account while the count is read.
[[nodiscard]] QCoro::Task<void> shareQueueCleanupStaged(std::shared_ptr<SqliteDb> db, ShareQueueItem item, QString stagingFolder)
{
    if (!item.filePath || item.filePath->isEmpty())
        co_return;
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM share_queue WHERE file_path = ? AND status != 'sent' AND id != ?");
    const QList<SqlValue> params{SqlValue(*item.filePath), SqlValue(*item.id)};
    const SqlRows others = co_await db->query(sql, params);
    if (!others.isEmpty() && others.rows.first().at(0).asInt64().value_or(0) > 0)
        co_return;
    // Only files the app staged itself: a shared path may name the user's own file.
    if (QFileInfo::exists(*item.filePath))
        removeInside(*item.filePath, {stagingFolder});
}

} // namespace

QString shareItemStatusName(ShareItemStatus status)
{
    switch (status) {
    case ShareItemStatus::queued: return QStringLiteral("queued");
    case ShareItemStatus::uploading: return QStringLiteral("uploading");
    case ShareItemStatus::sent: return QStringLiteral("sent");
    case ShareItemStatus::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("queued");
}

ShareItemStatus shareItemStatusFromName(const QString& name)
{
    if (name == QLatin1String("uploading"))
        return ShareItemStatus::uploading;
    if (name == QLatin1String("sent"))
        return ShareItemStatus::sent;
    if (name == QLatin1String("failed"))
        return ShareItemStatus::failed;
    return ShareItemStatus::queued;
}

QList<std::pair<QString, SqlValue>> ShareQueueItem::toMap() const
{
    Json mentions = Json::array();
    for (const MessageMention& mention : captionMentions)
        mentions.push_back(mention.toJson());
    QList<std::pair<QString, SqlValue>> columns;
    if (id)
        columns.append({QStringLiteral("id"), *id});
    columns.append({QStringLiteral("batch_id"), batchId});
    columns.append({QStringLiteral("chat_id"), chatId});
    columns.append({QStringLiteral("type"), type});
    columns.append({QStringLiteral("content"), shareQueueOptional(content)});
    columns.append({QStringLiteral("file_path"), shareQueueOptional(filePath)});
    columns.append({QStringLiteral("mime_type"), shareQueueOptional(mimeType)});
    columns.append({QStringLiteral("file_size"), fileSize ? SqlValue(*fileSize) : SqlValue()});
    columns.append({QStringLiteral("caption"), shareQueueOptional(caption)});
    columns.append({QStringLiteral("caption_mentions"), QString::fromStdString(mentions.dump())});
    columns.append({QStringLiteral("status"), shareItemStatusName(status)});
    columns.append({QStringLiteral("attempts"), attempts});
    columns.append({QStringLiteral("last_error"), shareQueueOptional(lastError)});
    columns.append({QStringLiteral("created_at_ms"), createdAtMs});
    columns.append({QStringLiteral("updated_at_ms"), updatedAtMs});
    columns.append({QStringLiteral("owner_user_id"), shareQueueOptional(ownerUserId)});
    columns.append({QStringLiteral("message_id"), shareQueueOptional(messageId)});
    return columns;
}

ShareQueueItem ShareQueueItem::fromMap(const SqlRow& row)
{
    ShareQueueItem item;
    item.id = shareQueueInt(row, u"id");
    item.batchId = shareQueueText(row, u"batch_id").value_or(QString());
    item.chatId = shareQueueText(row, u"chat_id").value_or(QString());
    item.type = shareQueueText(row, u"type").value_or(QString());
    item.content = shareQueueText(row, u"content");
    item.filePath = shareQueueText(row, u"file_path");
    item.mimeType = shareQueueText(row, u"mime_type");
    item.fileSize = shareQueueInt(row, u"file_size");
    item.caption = shareQueueText(row, u"caption");
    item.captionMentions = shareQueueMentionsFromText(shareQueueText(row, u"caption_mentions"));
    item.status = shareItemStatusFromName(shareQueueText(row, u"status").value_or(QString()));
    item.attempts = int(shareQueueInt(row, u"attempts").value_or(0));
    item.lastError = shareQueueText(row, u"last_error");
    item.createdAtMs = shareQueueInt(row, u"created_at_ms").value_or(0);
    item.updatedAtMs = shareQueueInt(row, u"updated_at_ms").value_or(0);
    item.ownerUserId = shareQueueText(row, u"owner_user_id");
    item.messageId = shareQueueText(row, u"message_id");
    return item;
}

SharedMediaQueue::SharedMediaQueue(QString stagingFolder, QObject* parent)
    : QObject(parent), _stagingFolder(std::move(stagingFolder))
{
}

SharedMediaQueue::~SharedMediaQueue() = default;

QString SharedMediaQueue::stagingFolderIn(const QString& mediaCacheRoot)
{
    return QDir(mediaCacheRoot).filePath(QStringLiteral("share_staging"));
}

void SharedMediaQueue::setSender(Sender sender)
{
    _sender = std::move(sender);
    kickPump();
}

std::optional<QString> SharedMediaQueue::databaseFileName(const std::optional<QString>& ownerUserId)
{
    if (!ownerUserId)
        return QStringLiteral("shared_media_queue.db");
    const std::optional<QString> folder = userFolderName(*ownerUserId);
    if (!folder)
        return std::nullopt;
    return QStringLiteral("shared_media_queue_") + *folder + QStringLiteral(".db");
}

void SharedMediaQueue::setConnectivitySource(ConnectivitySource* source)
{
    _connectivity = source;
}

QCoro::Task<void> SharedMediaQueue::init(Sender sender, std::optional<QString> ownerUserId)
{
    if (sender)
        _sender = std::move(sender);
    if (_db)
        co_return;
    const std::optional<QString> fileName = databaseFileName(ownerUserId);
    if (!fileName)
        throw std::invalid_argument("the share queue cannot be named for this user");
    const QString path = appDatabaseFile(*fileName);
    auto db = std::make_shared<SqliteDb>();
    SqliteOpenCallbacks callbacks;
    callbacks.onCreate = [](SqliteConnection& connection, int) { shareQueueCreateTable(connection); };
    callbacks.onUpgrade = [](SqliteConnection& connection, int from, int) { shareQueueUpgrade(connection, from); };
    callbacks.onDowngrade = preserveOnDowngrade(path);
    const QPointer<SharedMediaQueue> self(this);
    _opening = true;
    const auto opened = [self] {
        if (self)
            self->_opening = false;
    };
    try {
        SqliteOpenOptions options;
        co_await db->open(path, kSchemaVersion, callbacks, std::move(options));
    } catch (...) {
        opened();
        throw;
    }
    opened();
    // A send cut off by the end of the process goes again.
    const QString requeue = QStringLiteral("UPDATE share_queue SET status = 'queued' WHERE status = 'uploading'");
    co_await db->execute(requeue);
    if (!self)
        co_return;
    if (_db) {
        // Another init finished first; this one's file stays closed.
        co_await db->close();
        co_return;
    }
    _db = db;
    _owner = ownerUserId;
    _waitingForOwner = false;
    _lastReport.reset();
    if (_connectivity) {
        _connectivityConnection = connect(_connectivity, &ConnectivitySource::connectivityChanged, this,
                                          [this](const QList<ConnectivityResult>& results) {
                                              if (_lastReport && *_lastReport == results)
                                                  return;
                                              _lastReport = results;
                                              const bool connected = std::any_of(
                                                  results.begin(), results.end(),
                                                  [](ConnectivityResult r) { return r != ConnectivityResult::none; });
                                              if (connected)
                                                  kickPump();
                                          });
    }
    kickPump();
}

QCoro::Task<void> SharedMediaQueue::adoptUser(QString userId)
{
    if (!_db) {
        co_await init(_sender, userId);
        co_return;
    }
    _owner = userId;
    _waitingForOwner = false;
    const std::shared_ptr<SqliteDb> db = _db;
    const QPointer<SharedMediaQueue> self(this);
    try {
        const QString sql = QStringLiteral("UPDATE share_queue SET owner_user_id = ? WHERE owner_user_id IS NULL");
        const QList<SqlValue> params{SqlValue(userId)};
        co_await db->execute(sql, params);
    } catch (const std::exception& error) {
        logWarning(kShareQueueLog, QStringLiteral("adopting unowned items failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    publish();
    kickPump();
}

QCoro::Task<void> SharedMediaQueue::reopenForUser(QString userId)
{
    const QPointer<SharedMediaQueue> self(this);
    co_await teardown();
    if (self)
        co_await init(_sender, userId);
}

QCoro::Task<void> SharedMediaQueue::detach()
{
    const QPointer<SharedMediaQueue> self(this);
    co_await teardown();
    if (self)
        publish();
}

QCoro::Task<void> SharedMediaQueue::teardown()
{
    disconnect(_connectivityConnection);
    _connectivityConnection = {};
    ++_generation;
    _pumping = false;
    _waitingForOwner = false;
    _owner.reset();
    std::shared_ptr<SqliteDb> db = std::move(_db);
    _db.reset();
    if (db) {
        try {
            co_await db->close();
        } catch (const std::exception& error) {
            logWarning(kShareQueueLog, QStringLiteral("closing failed: ") + QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<QString> SharedMediaQueue::enqueueBatch(QList<ShareQueueItem> items)
{
    if (!_db)
        throw std::logic_error("SharedMediaQueue.init() not called");
    if (items.isEmpty())
        throw std::invalid_argument("a share batch needs at least one item");
    const QString batchId = items.first().batchId;
    QList<SqlStatement> statements;
    for (ShareQueueItem item : items) {
        if (!item.ownerUserId)
            item.ownerUserId = _owner;
        item.id.reset();
        QStringList names;
        QStringList marks;
        SqlStatement statement;
        for (const auto& [name, value] : item.toMap()) {
            names.append(name);
            marks.append(QStringLiteral("?"));
            statement.params.append(value);
        }
        statement.sql = QStringLiteral("INSERT INTO share_queue (%1) VALUES (%2)")
                            .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        statements.append(std::move(statement));
    }
    const std::shared_ptr<SqliteDb> db = _db;
    const QPointer<SharedMediaQueue> self(this);
    co_await db->batch(std::move(statements));
    if (self) {
        publish();
        kickPump();
    }
    co_return batchId;
}

QCoro::Task<QList<ShareQueueItem>> SharedMediaQueue::snapshot()
{
    if (!_db)
        co_return QList<ShareQueueItem>{};
    const std::shared_ptr<SqliteDb> db = _db;
    const QString sql = QStringLiteral("SELECT * FROM share_queue ORDER BY created_at_ms ASC, id ASC");
    const SqlRows rows = co_await db->query(sql);
    co_return shareQueueItemsFrom(rows);
}

QMetaObject::Connection SharedMediaQueue::watch(QObject* context,
                                                std::function<void(const QList<ShareQueueItem>&)> listener)
{
    QMetaObject::Connection connection = connect(this, &SharedMediaQueue::queueChanged, context, std::move(listener));
    publish();
    return connection;
}

void SharedMediaQueue::publish()
{
    spawn(publishNow(), "share queue publication");
}

QCoro::Task<void> SharedMediaQueue::publishNow()
{
    const QPointer<SharedMediaQueue> self(this);
    QList<ShareQueueItem> items;
    try {
        items = co_await snapshot();
    } catch (const std::exception& error) {
        logWarning(kShareQueueLog, QStringLiteral("reading the queue failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (self)
        Q_EMIT self->queueChanged(items);
}

bool SharedMediaQueue::isCurrent(quint64 generation) const
{
    return _generation == generation && _db != nullptr;
}

void SharedMediaQueue::kickPump()
{
    if (_pumping || _waitingForOwner || !_db || !_sender)
        return;
    _pumping = true;
    spawn(pump(_generation), "share queue pump");
}

QCoro::Task<void> SharedMediaQueue::pump(quint64 generation)
{
    const QPointer<SharedMediaQueue> self(this);
    const QString staging = _stagingFolder;
    try {
        while ((self && self->isCurrent(generation)) && !_waitingForOwner) {
            const std::shared_ptr<SqliteDb> db = _db;
            const qint64 now = shareQueueNowMs();
            const std::optional<ShareQueueItem> claimed = co_await shareQueueClaimNext(db, now);
            if (!(self && self->isCurrent(generation)))
                co_return;
            if (!claimed)
                break;
            publish();
            const ShareQueueItem item = *claimed;
            const qint64 id = *item.id;
            ShareSendResult result = ShareSendResult::transientFailure;
            bool permanent = false;
            const Sender sender = _sender;
            try {
                result = co_await sender(item);
            } catch (const std::exception& error) {
                permanent = true;
                logWarning(kShareQueueLog, QStringLiteral("item %1 failed: %2").arg(id).arg(QString::fromUtf8(error.what())));
            }
            if (!(self && self->isCurrent(generation)))
                co_return;
            const int attempts = item.attempts + 1;
            if (permanent) {
                const QString permanentError = QStringLiteral("permanent error");
                co_await setStatus(db, id, ShareItemStatus::failed, attempts, permanentError);
                continue;
            }
            if (result == ShareSendResult::sent) {
                co_await setStatus(db, id, ShareItemStatus::sent, std::nullopt, std::nullopt);
                co_await shareQueueCleanupStaged(db, item, staging);
                continue;
            }
            if (result == ShareSendResult::otherOwner) {
                // Not this account's to send, and no attempt was made: it waits for its owner.
                co_await setStatus(db, id, ShareItemStatus::queued, std::nullopt, std::nullopt);
                if ((self && self->isCurrent(generation)))
                    _waitingForOwner = true;
                break;
            }
            if (attempts >= kMaxAttempts) {
                const QString exhausted = QStringLiteral("max attempts reached");
                co_await setStatus(db, id, ShareItemStatus::failed, attempts, exhausted);
                continue;
            }
            co_await setStatus(db, id, ShareItemStatus::queued, attempts, std::nullopt);
            co_await schedulerDelay(shareQueuePauseMs(attempts));
        }
    } catch (const std::exception& error) {
        logWarning(kShareQueueLog, QStringLiteral("the pump stopped: ") + QString::fromUtf8(error.what()));
    }
    if (self && self->_generation == generation)
        self->_pumping = false;
}

QCoro::Task<void> SharedMediaQueue::setStatus(std::shared_ptr<SqliteDb> db, qint64 id, ShareItemStatus status,
                                              std::optional<int> attempts, std::optional<QString> lastError)
{
    const QPointer<SharedMediaQueue> self(this);
    QString sql = QStringLiteral("UPDATE share_queue SET status = ?, updated_at_ms = ?");
    QList<SqlValue> params{shareItemStatusName(status), shareQueueNowMs()};
    if (attempts) {
        sql += QStringLiteral(", attempts = ?");
        params.append(*attempts);
    }
    if (lastError) {
        sql += QStringLiteral(", last_error = ?");
        params.append(*lastError);
    }
    sql += QStringLiteral(" WHERE id = ?");
    params.append(id);
    co_await db->execute(sql, params);
    if (self)
        publish();
}


} // namespace tolvik
