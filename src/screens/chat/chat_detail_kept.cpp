// The messages of a room the screen keeps showing after its selection went
// (a filter hid it, the list let it go): the open list follows only the
// selected room, so the kept room reads its own cached list.
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_area_frames.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"

namespace tolvik {

RoomAreaFrames::KeptRoomMessages RoomAreaFrames::keptRoomMessages(const ChatRoom& room)
{
    auto& cached = _s.state.read(cachedMessagesForChatProvider(room.id));
    if (_keptRoomId != room.id) {
        stopKeptRoomWatch();
        _keptRoomId = room.id;
        // New messages reach a room that is not selected through its cached list.
        _keptWatch = listen(cached, this, [this](const MessageList&) { _s.redrawLater(); });
    }
    const QList<ChatMessage> rows = cached.state().items;
    // Without a chat holder there is no chat cache to read, so nothing settles either.
    if (rows.isEmpty() && !_s.screen.hasChatHolder())
        return {};
    if (rows.isEmpty() && !_keptHydrating && !_keptHydrated) {
        _keptHydrating = true;
        spawn(
            [](QPointer<RoomAreaFrames> frames, QPointer<ChatNotifier> holder, QString roomId) -> QCoro::Task<void> {
                if (holder)
                    co_await holder->boot().hydrateChatFromDB(roomId);
                if (!frames || frames->_keptRoomId != roomId)
                    co_return;
                frames->_keptHydrating = false;
                frames->_keptHydrated = true;
                frames->_s.redrawLater();
            }(QPointer<RoomAreaFrames>(this), QPointer<ChatNotifier>(&ChatNotifier::of(_s.state)), room.id),
            "room screen kept room messages");
    }
    const QSet<QString>& hidden = _s.state.read(messagesNotifierProvider).state().deletedForMeMessageIds;
    return {transcriptMessages(rows, hidden, room.id), !_keptHydrating};
}

void RoomAreaFrames::stopKeptRoomWatch()
{
    QObject::disconnect(_keptWatch);
    _keptWatch = {};
    _keptRoomId.clear();
    _keptHydrating = false;
    _keptHydrated = false;
}

} // namespace tolvik
