#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "screens/chat/room_mirror_notice.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

class ChatDetailScreen;
class ChatDropOverlay;
class StateContainer;

// Files dragged onto the room screen and the notice of a mirrored room: the overlay that takes
// the drop, and the line that says where the room's messages also go. It lives as long as its screen.
class RoomDropArea : public QObject
{
public:
    // Reads the screen's public face only: its size, shown room and composer.
    RoomDropArea(ChatDetailScreen& screen, StateContainer& state);

    // Mirror notice and drop overlay (chat_detail_drops.cpp).
    ChatDropOverlay* dropOverlay() const { return _dropOverlay; }
    std::optional<QString> mirrorNotice() const { return _mirrorNoticeShown; }

    void buildDropOverlay();
    void placeDropOverlay();
    void refreshMirrorNotice(const ChatRoom& room);
    // The shown room's mirror as the room list holds it.
    std::optional<RoomMirror> listedMirrorOf(const ChatRoomList& rooms) const;

private:
    ChatDetailScreen& _screen;
    StateContainer& _state;
    ChatDropOverlay* _dropOverlay = nullptr;
    RoomMirrorNotice _mirrorNotice;
    std::optional<QString> _mirrorNoticeShown;
};

} // namespace tolvik
