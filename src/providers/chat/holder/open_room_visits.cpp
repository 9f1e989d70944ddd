#include "providers/chat/holder/open_room_visits.h"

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
#include "utils/memory/heap_trim.h"

#include <QPointer>
#include <QSet>

#include <utility>

namespace tolvik {

OpenRoomVisits::OpenRoomVisits(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

void OpenRoomVisits::startRoomVisit(const QString& roomId)
{
    if (_chat.opening().openRoomHooks().resetRoomPanes)
        _chat.opening().openRoomHooks().resetRoomPanes();
    pinVisitReadSeq(roomId);
    if (_chat.state().visitCaughtUpChatIds.contains(roomId)) {
        QSet<QString> caughtUp = _chat.state().visitCaughtUpChatIds;
        caughtUp.remove(roomId);
        _steps.setChatState({.visitCaughtUpChatIds = std::move(caughtUp)});
    }
}

void OpenRoomVisits::letGoOfRoomLeftBefore(const QString& opening)
{
    const std::optional<QString> leaving = std::exchange(_lastOpenedRoomId, opening);
    if (leaving == opening)
        return;
    // A switch builds the next room's rows and lists and lets go of the last ones': at thousands
    // of rooms that is megabytes freed, which would stay resident until some later trim.
    requestHeapTrim();
    // The room left just now keeps everything, so going back and forth costs nothing; by the
    // next switch its screen has let go of it.
    const std::optional<QString> earlier = std::exchange(_lastLeftRoomId, leaving);
    if (!earlier || *earlier == opening)
        return;
    releaseLeftRoomHolders(_steps.container(), *earlier);
    // Left while reading back: the rows at the saved offset stay.
    const std::optional<double> offset = getScrollPosition(*earlier);
    if (offset && *offset > 0.5)
        return;
    _steps.cache().trimToNewest(*earlier, kLeftRoomRows);
}

void OpenRoomVisits::pinVisitReadSeq(const QString& roomId, bool replace)
{
    if (!replace && _visitReadSeqByRoom.contains(roomId))
        return;
    const qint64 seq = _steps.readSeqByRoom().value(roomId, 0);
    if (seq < 1)
        _visitReadSeqByRoom.remove(roomId);
    else
        _visitReadSeqByRoom.insert(roomId, seq);
}

std::optional<qint64> OpenRoomVisits::visitReadSeq(const QString& roomId) const
{
    const auto it = _visitReadSeqByRoom.constFind(roomId);
    if (it == _visitReadSeqByRoom.cend())
        return std::nullopt;
    return *it;
}

void OpenRoomVisits::markVisitCaughtUp(const QString& roomId)
{
    if (_chat.isDisposed() || _steps.selectedChatId() != roomId || _chat.state().visitCaughtUpChatIds.contains(roomId))
        return;
    QSet<QString> caughtUp = _chat.state().visitCaughtUpChatIds;
    caughtUp.insert(roomId);
    _steps.setChatState({.visitCaughtUpChatIds = std::move(caughtUp)});
}

std::function<void()> OpenRoomVisits::showRoomOnScreen(const QString& roomId)
{
    ++_onScreenCounts[roomId];
    auto released = std::make_shared<bool>(false);
    QPointer<ChatNotifier> self(&_chat);
    return [self, roomId, released] {
        if (*released || !self)
            return;
        *released = true;
        const auto it = self->visits()._onScreenCounts.find(roomId);
        if (it == self->visits()._onScreenCounts.end())
            return;
        if (*it <= 1)
            self->visits()._onScreenCounts.erase(it);
        else
            --*it;
    };
}

void OpenRoomVisits::saveScrollPosition(const QString& roomId, double offset)
{
    _steps.container().read(scrollNotifierProvider).savePosition(roomId, offset);
}

std::optional<double> OpenRoomVisits::getScrollPosition(const QString& roomId) const
{
    return _steps.container().read(scrollNotifierProvider).position(roomId);
}

} // namespace tolvik
