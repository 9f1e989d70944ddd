#pragma once

#include "database/sql_rows.h"
#include "models/chat/composer/message_attachments.h"
#include "services/http/connectivity_source.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class SqliteDb;

enum class ShareItemStatus { queued, uploading, sent, failed };

QString shareItemStatusName(ShareItemStatus status);
// Any text outside the four names reads as queued.
ShareItemStatus shareItemStatusFromName(const QString& name);

// One item shared into one room: one row of the share queue.
struct ShareQueueItem
{
    std::optional<qint64> id; // none before insertion
    QString batchId;
    QString chatId;
    QString type; // "text", "url", "image", "video", "audio" or "file"
    std::optional<QString> content;
    std::optional<QString> filePath;
    std::optional<QString> mimeType;
    std::optional<qint64> fileSize;
    std::optional<QString> caption;
    QList<MessageMention> captionMentions;
    ShareItemStatus status = ShareItemStatus::queued;
    int attempts = 0;
    std::optional<QString> lastError;
    qint64 createdAtMs = 0;
    qint64 updatedAtMs = 0;
    std::optional<QString> ownerUserId;
    std::optional<QString> messageId;

    // Column name and value; "id" only when known, "caption_mentions" always (a JSON array).
    QList<std::pair<QString, SqlValue>> toMap() const;
    // Missing columns read as absent; a bad "caption_mentions" as no mentions.
    static ShareQueueItem fromMap(const SqlRow& row);
};

// What the sender made of one item.
enum class ShareSendResult {
    sent,
    transientFailure, // tried again after a pause, up to four attempts
    otherOwner,       // belongs to another account: stays queued, the queue waits for an owner
};

// The durable queue of items shared into chats, kept per user in SQLite, sent
// one at a time, oldest first, through the sender. A sender that throws has
// failed for good; without a sender nothing is sent yet. Temporary files go once
// no unsent item needs them, and only inside the share staging folder.
// An account's queue belongs to its session; one opened before the session (at
// start, at sign-in) is handed to it (services/session/share_queue_intake.h).
class SharedMediaQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 4;
    static constexpr int kMaxAttempts = 4;

    using Sender = std::function<QCoro::Task<ShareSendResult>(ShareQueueItem)>;

    // `stagingFolder`: where the app stages shared files (the only place the queue deletes files).
    explicit SharedMediaQueue(QString stagingFolder, QObject* parent = nullptr);
    ~SharedMediaQueue() override;

    // The account's queue: the one handed to its session, else one opened now for its user.
    // It sends through the session's share processor and closes in the session's sign-out.
    static SharedMediaQueue& of(AccountSession& session);
    // Makes `queue` (opened before the session) the session's queue, unless it has one already.
    static SharedMediaQueue& handTo(AccountSession& session, std::unique_ptr<SharedMediaQueue> queue);
    // "share_staging" in the media cache root.
    static QString stagingFolderIn(const QString& mediaCacheRoot);
    const QString& stagingFolder() const { return _stagingFolder; }

    // The database file for an owner: "shared_media_queue_<id>.db", or
    // "shared_media_queue.db" before any user is known. None for an id that
    // cannot name a file.
    static std::optional<QString> databaseFileName(const std::optional<QString>& ownerUserId);

    // Connectivity reports with a connection restart an idle pump.
    void setConnectivitySource(ConnectivitySource* source);

    [[nodiscard]] QCoro::Task<void> init(Sender sender, std::optional<QString> ownerUserId);
    // The sender from now on; the pump starts again.
    void setSender(Sender sender);
    [[nodiscard]] QCoro::Task<void> adoptUser(QString userId);
    [[nodiscard]] QCoro::Task<void> reopenForUser(QString userId);
    [[nodiscard]] QCoro::Task<void> detach();

    // Throws std::logic_error("SharedMediaQueue.init() not called") without a database.
    [[nodiscard]] QCoro::Task<QString> enqueueBatch(QList<ShareQueueItem> items);
    // Every row, oldest first (ties by row id).
    [[nodiscard]] QCoro::Task<QList<ShareQueueItem>> snapshot();

    // Calls `listener` with the whole queue on every change, starting with a
    // fresh publication; disconnect the answer (or destroy `context`) to stop.
    QMetaObject::Connection watch(QObject* context, std::function<void(const QList<ShareQueueItem>&)> listener);

    bool isOpen() const { return _db != nullptr; }
    std::optional<QString> ownerUserId() const { return _owner; }
    // True while an item of another owner holds the queue.
    bool isWaitingForOwner() const { return _waitingForOwner; }

Q_SIGNALS:
    void queueChanged(const QList<tolvik::ShareQueueItem>& items);

private:
    void attachTo(AccountSession& session);
    [[nodiscard]] QCoro::Task<void> teardown();
    void kickPump();
    bool isCurrent(quint64 generation) const;
    [[nodiscard]] QCoro::Task<void> pump(quint64 generation);
    [[nodiscard]] QCoro::Task<void> setStatus(std::shared_ptr<SqliteDb> db, qint64 id, ShareItemStatus status, std::optional<int> attempts,
                                              std::optional<QString> lastError);
    void publish();
    [[nodiscard]] QCoro::Task<void> publishNow();

    QString _stagingFolder;
    std::shared_ptr<SqliteDb> _db;
    bool _opening = false;
    std::optional<QString> _owner;
    Sender _sender;
    bool _pumping = false;
    bool _waitingForOwner = false;
    quint64 _generation = 0;
    QPointer<ConnectivitySource> _connectivity;
    QMetaObject::Connection _connectivityConnection;
    std::optional<QList<ConnectivityResult>> _lastReport;
};


} // namespace tolvik
