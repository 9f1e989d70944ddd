#include "providers/chat/holder/older_pages.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/room_history_stores.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/left_room_holders.h"
#include "providers/chat/rooms/room_visits.h"
#include "providers/navigation/scroll_notifier.h"
#include "providers/state/state_container.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QSet>

#include <utility>

namespace tolvik {

OlderPages::OlderPages(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

void OlderPages::restart()
{
    _loadingOlder = false;
    _hasMoreOlder = true;
}

QCoro::Task<bool> OlderPages::loadOlderMessages()
{
    if (!_steps.selectedChatId() || _loadingOlder || !_hasMoreOlder || _chat.isDisposed() || _steps.messages().state().messages.isEmpty())
        co_return false;
    const QString roomId = *_steps.selectedChatId();
    const AliveGuard alive = _steps.aliveGuard();
    _loadingOlder = true;
    bool added = false;
    try {
        const ChatMessage oldest = _steps.messages().state().messages.first();
        const Instant before = oldest.placedAt.value_or(oldest.movedAt.value_or(oldest.createdAt));
        ChatDatabaseHelper* db = &_steps.chatDb();
        QList<ChatMessage> rows = co_await db->messages().getMessagesBefore(roomId, before);
        if (!alive || _chat.isDisposed())
            co_return false;
        bool failed = false;
        if (rows.isEmpty()) {
            ChatService* chat = &_steps.chatService();
            const std::optional<QList<ChatMessage>> page =
                co_await chat->getMessagesBefore(roomId, before, oldest.id, kOlderPageSize);
            if (!alive || _chat.isDisposed())
                co_return false;
            // A failed read is not the start of the history: more stays possible.
            failed = !page;
            if (page) {
                rows = *page;
                if (rows.size() < kOlderFullPage)
                    _hasMoreOlder = false;
                if (!rows.isEmpty())
                    spawn(db->messages().saveMessages(rows), "chat.state older rows saved");
            }
        }
        if (!failed && _steps.selectedChatId() == roomId) {
            if (rows.isEmpty()) {
                _hasMoreOlder = false;
            } else {
                const QSet<QString>& shownIds = _steps.messages().state().messageIds;
                QList<ChatMessage> fresh;
                for (const ChatMessage& row : rows) {
                    if (!shownIds.contains(row.id))
                        fresh.append(row);
                }
                if (!fresh.isEmpty()) {
                    const QList<ChatMessage> list = _chat.history().stores().dmStoreUpsert(roomId, fresh, _chat.history().stores().heldMessagesFor(roomId));
                    _steps.cache().setCacheFor(roomId, list);
                    QSet<QString> ids;
                    ids.reserve(list.size());
                    for (const ChatMessage& message : list)
                        ids.insert(message.id);
                    _steps.messages().setActiveMessages(list, {.overrideMessageIds = std::move(ids)});
                    added = true;
                }
            }
        }
    } catch (...) {
        logCaughtFailure(logCategory("chat.history"), "older page failed", QtDebugMsg);
    }
    if (alive)
        _loadingOlder = false;
    co_return added;
}

} // namespace tolvik
