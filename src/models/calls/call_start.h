#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

namespace tolvik {

// A call to start on the call overlay.
struct CallStart
{
    bool video = false;
    ChatRoom room;
    QList<ChatParticipant> participants;
    QString sessionId;
    Json mediaCredentials = Json::object();
    // Placed from this device and still ringing the others.
    bool isOutgoingCall = false;
    // The ring window's id of an answered call; empty for none.
    QString callKitUuid;
};

// How a join of a running call ended.
enum class LiveCallJoin { opened, notFound, failed };

// Which call surface is up.
enum class CallOverlayState { none, fullScreen, minimized };

} // namespace tolvik
