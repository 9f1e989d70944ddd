#include "services/sync/chat_action_sync_processor.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "services/chat/chat_service.h"
#include "services/http/transport_error.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <optional>

namespace tolvik {

namespace {

QString chatActionText(const Json& row, const char* key)
{
    return JsonRead::text(row, key).value_or(QString());
}

} // namespace

ChatActionSyncProcessor::ChatActionSyncProcessor(ReleasePendingRead releasePendingRead, ChatService& chatService,
                                                 ChatDatabaseHelper& database)
    : _releasePendingRead(std::move(releasePendingRead))
    , _chatService(chatService)
    , _database(database)
{}

QCoro::Task<int> ChatActionSyncProcessor::drainChatActionQueue()
{
    const AliveGuard alive = _alive.guard();
    ChatDatabaseHelper& database = _database;
    ChatService& service = _chatService;
    const QList<Json> rows = co_await database.queues().getPendingChatActions();
    int completed = 0;
    for (const Json& row : rows) {
        if (!alive)
            co_return completed;
        const QString id = chatActionText(row, "id");
        const QString roomId = chatActionText(row, "chat_id");
        const QString action = chatActionText(row, "action");
        const QString actionTs = chatActionText(row, "action_ts");
        bool applied = true;
        try {
            if (action == QLatin1String("clear"))
                applied = co_await service.applyClearAt(roomId, actionTs);
            else if (action == QLatin1String("delete"))
                applied = co_await service.applyDeleteAt(roomId);
            else if (action == QLatin1String("block"))
                applied = co_await service.applyBlockAt(roomId, chatActionText(row, "blocked_user_id"));
            else if (action == QLatin1String("read"))
                applied = co_await service.applyReadAt(roomId, actionTs);
        } catch (const TransportError& error) {
            logWarning("sync.chat_actions",
                       QStringLiteral("backend out of reach, %1 left for later: %2").arg(id, error.message()));
            co_return completed;
        }
        // Ended with its session: the action was done, its row is the next sign-in's to settle.
        if (!alive)
            co_return completed;
        if (!applied) {
            co_await database.queues().markChatActionFailed(id);
            continue;
        }
        co_await database.queues().markChatActionComplete(id);
        if (!alive)
            co_return completed + 1;
        if (action == QLatin1String("read") && _releasePendingRead)
            _releasePendingRead(roomId);
        ++completed;
    }
    co_return completed;
}

} // namespace tolvik
