#pragma once

#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace tolvik {

class ChatDatabaseHelper;
class ChatOutboxCache;
class ChatService;
class OutboxRegistry;

// Uploads the files of queued media messages (the chat cache's upload queue),
// three at a time, then sends each message with its file's storage path.
// A transient failure keeps the row and ends the pass after its group; any
// other failure counts against the row's 3 tries. Rows of another account
// wait for it. The sync engine's last stage. A pass whose service ends while
// it awaits stops there: nothing more is sent, stored or told.
class OfflineUploadSyncService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The account's members; all required.
        ChatDatabaseHelper* database = nullptr;
        ChatService* chatService = nullptr;
        ChatOutboxCache* outboxCache = nullptr;
        OutboxRegistry* outbox = nullptr;
    };

    enum class UploadResult
    {
        synced,
        skipped,
        failed,
        networkError,
    };

    static constexpr int kGroupSize = 3;

    explicit OfflineUploadSyncService(Options options, QObject* parent = nullptr);

    // One pass; the number of uploads sent. 0 at once while a pass runs.
    [[nodiscard]] QCoro::Task<int> syncPendingUploads();
    // A due row not skipped in the latest pass.
    [[nodiscard]] QCoro::Task<bool> hasPendingWork();
    // Deletes finished optimistic media rows no queue refers to; 0 on failure.
    [[nodiscard]] QCoro::Task<int> gcOrphanedOptimisticMessages();
    // The main layout's start: the sweep, then one pass.
    [[nodiscard]] QCoro::Task<void> drainAtStart();

    // The latest pass found nobody signed in.
    bool blockedOnSignIn() const { return _blockedOnSignIn; }
    bool isRunning() const { return _running; }

Q_SIGNALS:
    // A pass sent at least one upload, or marked a message failed, for the
    // account it began with; the chat state reads its rows again.
    void changes();

private:
    ChatDatabaseHelper& database() const { return *_options.database; }
    ChatService& chat() const { return *_options.chatService; }
    ChatOutboxCache& outboxCache() const { return *_options.outboxCache; }
    OutboxRegistry& outbox() const { return *_options.outbox; }
    // No account was released since the pass began.
    bool sameAccount(qint64 generation) const;
    [[nodiscard]] QCoro::Task<UploadResult> uploadOne(Json row, qint64 generation);
    [[nodiscard]] static QCoro::Task<void> uploadInto(OfflineUploadSyncService* self, AliveGuard alive, Json row,
                                                      qint64 generation,
                                                      std::shared_ptr<QList<UploadResult>> results);
    // Removes the queue row and the private copy of its file.
    [[nodiscard]] QCoro::Task<void> dropRow(QString id);

    Options _options;
    bool _running = false;
    bool _blockedOnSignIn = false;
    bool _markedFailed = false;
    QSet<QString> _skipped;
    AliveToken _alive;
};

} // namespace tolvik
