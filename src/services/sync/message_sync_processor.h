#pragma once

#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ApiService;
class ChatDatabaseHelper;
class ChatService;
class OutboxRegistry;

// Resends what the chat cache still holds unsent outside the outbox (the legacy
// "message_queue" rows and pending cached messages), each through the outbox's
// copy operations so a message is never sent twice, and hands cached media rows
// whose file is on this device to the upload queue. A pass whose processor ends
// while it awaits stops there and answers nothing sent.
class MessageSyncProcessor
{
public:
    using DeviceIdSource = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Options
    {
        // The account's members; all required.
        ChatDatabaseHelper* database = nullptr;
        ChatService* chatService = nullptr;
        ApiService* api = nullptr;
        OutboxRegistry* outbox = nullptr;
        DeviceIdSource deviceId; // none: DeviceInfoService::instance()
        qint64 sendTimeoutMs = 15'000;
    };

    explicit MessageSyncProcessor(Options options);

    // Starts a pass: forgets what the last one withheld and its sign-in stop.
    [[nodiscard]] QCoro::Task<int> drainOfflineMessageQueue();
    [[nodiscard]] QCoro::Task<int> processPendingMessages();
    // A queued or pending row whose resend was not withheld in this pass.
    [[nodiscard]] QCoro::Task<bool> hasPendingWork();
    // Queues an unsent "local_"/"att_" row that no queue refers to.
    [[nodiscard]] QCoro::Task<void> copyOrphan(Json row);

    // A resend failed because nobody is signed in; the engine stops retrying.
    bool signedOut() const { return _signedOut; }
    const QSet<QString>& withheldIds() const { return _withheldIds; }

    // The local file path of a "file://" address (percent escapes decoded); any
    // other address as it is.
    static QString filePathOf(const QString& address);

private:
    ChatDatabaseHelper& database() const { return *_options.database; }
    OutboxRegistry& outbox() const { return *_options.outbox; }
    [[nodiscard]] QCoro::Task<void> requeueLocalMediaForUpload(Json row, QString id, QString roomId);
    [[nodiscard]] QCoro::Task<int> drainLegacyRow(Json row, qint64 epoch, bool* endPass);

    Options _options;
    QSet<QString> _withheldIds;
    bool _signedOut = false;
    AliveToken _alive;
};

// Settles the cached copies of a message the outbox dealt with: its row
// becomes sent when it reached the backend, else deleted, and the send queues
// forget it. The outbox's drop hook.
[[nodiscard]] QCoro::Task<void> dropOutboxCopies(QString messageId, ChatDatabaseHelper& database,
                                                 const OutboxRegistry& outbox);

} // namespace tolvik
