#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;

// Replays the room actions taken offline (clear, delete, block, read) from the
// chat cache's action queue, oldest first, so a room's later action follows
// its earlier one. A pass whose processor ends while it awaits stops there and
// leaves the remaining rows as they are.
class ChatActionSyncProcessor
{
public:
    // Told after a read was replayed, so the chat state forgets the room's waiting read.
    using ReleasePendingRead = std::function<void(const QString& roomId)>;

    // Over the account's chat service and cache.
    ChatActionSyncProcessor(ReleasePendingRead releasePendingRead, ChatService& chatService, ChatDatabaseHelper& database);

    // The number of actions completed. Only a refusal counts against a row's
    // retries; when the backend cannot be reached the pass ends and the
    // remaining rows wait, untouched, for the next one.
    [[nodiscard]] QCoro::Task<int> drainChatActionQueue();

private:
    ReleasePendingRead _releasePendingRead;
    ChatService& _chatService;
    ChatDatabaseHelper& _database;
    AliveToken _alive;
};

} // namespace tolvik
