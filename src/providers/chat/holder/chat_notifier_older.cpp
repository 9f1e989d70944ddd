#include "providers/chat/holder/chat_notifier.h"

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

QCoro::Task<bool> ChatNotifier::loadOlderMessages()
{
    if (!_selectedChatId || _loadingOlder || !_hasMoreOlder || isDisposed() || messages().state().messages.isEmpty())
        co_return false;
    const QString roomId = *_selectedChatId;
    const AliveGuard alive = aliveGuard();
    _loadingOlder = true;
    bool added = false;
    try {
        const ChatMessage oldest = messages().state().messages.first();
        const Instant before = oldest.placedAt.value_or(oldest.movedAt.value_or(oldest.createdAt));
        ChatDatabaseHelper* db = _chatDb;
        QList<ChatMessage> rows = co_await db->messages().getMessagesBefore(roomId, before);
        if (!alive || isDisposed())
            co_return false;
        bool failed = false;
        if (rows.isEmpty()) {
            ChatService* chat = _chatService;
            const std::optional<QList<ChatMessage>> page =
                co_await chat->getMessagesBefore(roomId, before, oldest.id, kOlderPageSize);
            if (!alive || isDisposed())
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
        if (!failed && _selectedChatId == roomId) {
            if (rows.isEmpty()) {
                _hasMoreOlder = false;
            } else {
                const QSet<QString>& shownIds = messages().state().messageIds;
                QList<ChatMessage> fresh;
                for (const ChatMessage& row : rows) {
                    if (!shownIds.contains(row.id))
                        fresh.append(row);
                }
                if (!fresh.isEmpty()) {
                    const QList<ChatMessage> list = _history->dmStoreUpsert(roomId, fresh, _history->heldMessagesFor(roomId));
                    cache().setCacheFor(roomId, list);
                    QSet<QString> ids;
                    ids.reserve(list.size());
                    for (const ChatMessage& message : list)
                        ids.insert(message.id);
                    messages().setActiveMessages(list, {.overrideMessageIds = std::move(ids)});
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

void ChatNotifier::startRoomVisit(const QString& roomId)
{
    if (_openHooks.resetRoomPanes)
        _openHooks.resetRoomPanes();
    pinVisitReadSeq(roomId);
    if (state().visitCaughtUpChatIds.contains(roomId)) {
        QSet<QString> caughtUp = state().visitCaughtUpChatIds;
        caughtUp.remove(roomId);
        setChatState({.visitCaughtUpChatIds = std::move(caughtUp)});
    }
}

void ChatNotifier::letGoOfRoomLeftBefore(const QString& opening)
{
    const std::optional<QString> leaving = std::exchange(_lastOpenedRoomId, opening);
    if (leaving == opening)
        return;
    // The room left just now keeps everything, so going back and forth costs nothing; by the
    // next switch its screen has let go of it.
    const std::optional<QString> earlier = std::exchange(_lastLeftRoomId, leaving);
    if (!earlier || *earlier == opening)
        return;
    releaseLeftRoomHolders(*_ref, *earlier);
    // Left while reading back: the rows at the saved offset stay.
    const std::optional<double> offset = getScrollPosition(*earlier);
    if (offset && *offset > 0.5)
        return;
    cache().trimToNewest(*earlier, kLeftRoomRows);
}

void ChatNotifier::pinVisitReadSeq(const QString& roomId, bool replace)
{
    if (!replace && _visitReadSeqByRoom.contains(roomId))
        return;
    const qint64 seq = _readSeqByRoom.value(roomId, 0);
    if (seq < 1)
        _visitReadSeqByRoom.remove(roomId);
    else
        _visitReadSeqByRoom.insert(roomId, seq);
}

std::optional<qint64> ChatNotifier::visitReadSeq(const QString& roomId) const
{
    const auto it = _visitReadSeqByRoom.constFind(roomId);
    if (it == _visitReadSeqByRoom.cend())
        return std::nullopt;
    return *it;
}

void ChatNotifier::markVisitCaughtUp(const QString& roomId)
{
    if (isDisposed() || _selectedChatId != roomId || state().visitCaughtUpChatIds.contains(roomId))
        return;
    QSet<QString> caughtUp = state().visitCaughtUpChatIds;
    caughtUp.insert(roomId);
    setChatState({.visitCaughtUpChatIds = std::move(caughtUp)});
}

void ChatNotifier::clearSelectedChat()
{
    if (isDisposed())
        return;
    try {
        signInSessionsOf(*_ref).saveSelectedChat(std::nullopt);
    } catch (...) {
        logCaughtFailure(logCategory("chat.open"), "forgetting the selected chat failed", QtDebugMsg);
    }
    if (_openHooks.dismissChatRail)
        _openHooks.dismissChatRail();
    messages().clearActive();
    ChatState closed;
    closed.participantsByChatId = state().participantsByChatId;
    closed.isLoadingRooms = state().isLoadingRooms;
    closed.initialSyncCompletedChatIds = state().initialSyncCompletedChatIds;
    closed.skipAutoSelect = true;
    setState(std::move(closed));
    _selectedChatId.reset();
}

void ChatNotifier::releaseSelectedChat(const QString& released, const std::optional<QString>& next)
{
    const std::optional<QString> selected = state().selectedChat ? std::optional<QString>(state().selectedChat->id) : std::nullopt;
    switch (selectionAfterRelease(next, released, selected)) {
    case SelectionRelease::clear:
        clearSelectedChat();
        break;
    case SelectionRelease::selectFallback:
        spawn(selectChat(*next, {.markAsReadOnOpen = false, .summonsRail = false}), "chat.state fallback room");
        break;
    case SelectionRelease::keep:
        break;
    }
}

std::function<void()> ChatNotifier::showRoomOnScreen(const QString& roomId)
{
    ++_onScreenCounts[roomId];
    auto released = std::make_shared<bool>(false);
    QPointer<ChatNotifier> self(this);
    return [self, roomId, released] {
        if (*released || !self)
            return;
        *released = true;
        const auto it = self->_onScreenCounts.find(roomId);
        if (it == self->_onScreenCounts.end())
            return;
        if (*it <= 1)
            self->_onScreenCounts.erase(it);
        else
            --*it;
    };
}

void ChatNotifier::saveScrollPosition(const QString& roomId, double offset)
{
    _ref->read(scrollNotifierProvider).savePosition(roomId, offset);
}

std::optional<double> ChatNotifier::getScrollPosition(const QString& roomId) const
{
    return _ref->read(scrollNotifierProvider).position(roomId);
}

} // namespace tolvik
