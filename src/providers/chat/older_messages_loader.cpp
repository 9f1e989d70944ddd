#include "providers/chat/older_messages_loader.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/messages_notifier.h"
#include "providers/chat/room_history_stores.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QSet>

namespace tolvik {

OlderMessagesLoader::OlderMessagesLoader(OpenRoomHost host, MessagesNotifier& messages, MessageCacheNotifier& cache,
                                         RoomHistoryStores& stores, ChatDatabaseHelper& database,
                                         BackendPage backendPage)
    : _host(std::move(host)), _messages(&messages), _cache(&cache), _stores(&stores), _database(&database),
      _backendPage(std::move(backendPage))
{
    if (!_backendPage) {
        _backendPage = [](QString roomId, Instant before, QString messageId, int limit) {
            return ChatService::instance().getMessagesBefore(std::move(roomId), before, std::move(messageId), limit);
        };
    }
}

OlderMessagesLoader::~OlderMessagesLoader()
{
    _alive.invalidate();
}

void OlderMessagesLoader::resetForOpening()
{
    _loadingOlder = false;
    _hasMoreOlder = true;
}

QCoro::Task<bool> OlderMessagesLoader::loadOlderMessages()
{
    const std::optional<QString> roomId = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
    if (!roomId || _loadingOlder || !_hasMoreOlder || _messages->state().messages.isEmpty())
        co_return false;
    _loadingOlder = true;
    const AliveGuard alive = _alive.guard();
    bool added = false;
    try {
        added = co_await loadOlderPage(*roomId);
    } catch (...) {
        logCaughtFailure(logCategory("chat.history"), "older page failed", QtDebugMsg);
    }
    if (alive)
        _loadingOlder = false;
    co_return added;
}

QCoro::Task<bool> OlderMessagesLoader::loadOlderPage(QString roomId)
{
    const AliveGuard alive = _alive.guard();
    const ChatMessage oldest = _messages->state().messages.first();
    const Instant before = oldest.placedAt.value_or(oldest.movedAt.value_or(oldest.createdAt));

    ChatDatabaseHelper* database = _database;
    QList<ChatMessage> rows = co_await database->messages().getMessagesBefore(roomId, before);
    if (!alive)
        co_return false;
    if (rows.isEmpty()) {
        const std::optional<QList<ChatMessage>> page =
            co_await _backendPage(roomId, before, oldest.id, kBackendPageSize);
        if (!alive || !page)
            co_return false; // a failed read leaves more history to ask for
        rows = *page;
        if (rows.size() < kFullPage)
            _hasMoreOlder = false;
        if (!rows.isEmpty())
            spawn(database->messages().saveMessages(rows), "saving older messages");
    }
    if (!_host.isOpening(roomId))
        co_return false;
    if (rows.isEmpty()) {
        _hasMoreOlder = false;
        co_return false;
    }
    const QSet<QString>& shownIds = _messages->state().messageIds;
    QList<ChatMessage> fresh;
    for (const ChatMessage& row : rows) {
        if (!shownIds.contains(row.id))
            fresh.append(row);
    }
    if (fresh.isEmpty())
        co_return false;
    const QList<ChatMessage> list = _stores->dmStoreUpsert(roomId, fresh, _stores->heldMessagesFor(roomId));
    _cache->setCacheFor(roomId, list);
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const ChatMessage& message : list)
        ids.insert(message.id);
    _messages->setActiveMessages(list, {.overrideMessageIds = std::move(ids)});
    co_return true;
}

} // namespace tolvik
