#pragma once

#include "models/chat/chat_message.h"
#include "providers/chat/open_room_host.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class MessageCacheNotifier;
class MessagesNotifier;
class RoomHistoryStores;

// Older history of the open room when the user scrolls to the top: the chat
// cache first, then the backend. One page at a time.
class OlderMessagesLoader
{
public:
    // Rows asked of the backend per page.
    static constexpr int kBackendPageSize = 100;
    // A backend page shorter than this is the start of the room's history.
    static constexpr int kFullPage = 50;

    // The page before a message (ChatService::getMessagesBefore): none when
    // the read failed, so a failure is never taken for the start of the history.
    using BackendPage = std::function<QCoro::Task<std::optional<QList<ChatMessage>>>(
        QString roomId, Instant before, QString messageId, int limit)>;

    // Empty `backendPage` uses the process's chat service.
    OlderMessagesLoader(OpenRoomHost host, MessagesNotifier& messages, MessageCacheNotifier& cache,
                        RoomHistoryStores& stores, ChatDatabaseHelper& database, BackendPage backendPage = {});
    ~OlderMessagesLoader();
    OlderMessagesLoader(const OlderMessagesLoader&) = delete;
    OlderMessagesLoader& operator=(const OlderMessagesLoader&) = delete;

    // Every opening of a room starts over: not loading, more history possible.
    void resetForOpening();
    bool isLoadingOlder() const { return _loadingOlder; }
    bool hasMoreOlder() const { return _hasMoreOlder; }

    // True when older messages were added to the open room's list.
    [[nodiscard]] QCoro::Task<bool> loadOlderMessages();

private:
    [[nodiscard]] QCoro::Task<bool> loadOlderPage(QString roomId);

    OpenRoomHost _host;
    MessagesNotifier* _messages;
    MessageCacheNotifier* _cache;
    RoomHistoryStores* _stores;
    ChatDatabaseHelper* _database;
    BackendPage _backendPage;
    bool _loadingOlder = false;
    bool _hasMoreOlder = true;
    AliveToken _alive;
};

} // namespace tolvik
