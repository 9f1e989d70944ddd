#pragma once

#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/meetings/join_scheduled_meeting.h"
#include "services/calls/call_surfaces.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tolvik {

class StateContainer;

// What joining a call from its card goes through; the message list fills them from the
// window's account, the call overlay and the call trace.
struct CallRowJoinPorts
{
    // Joins the running call in the room the supplier gives.
    std::function<QCoro::Task<LiveCallJoin>(QString sessionId, std::function<QCoro::Task<std::optional<ChatRoom>>()> room)>
        joinLive;
    // The meetings client's join and the call surface a joined meeting opens.
    ScheduledMeetingJoinPorts meeting;
    // A "rejoin" line of the call trace, and sending the trace now.
    std::function<void(const QString& message, const QString& sessionId, Json fields)> trace;
    std::function<void()> flushTrace;
};

CallRowJoinPorts callRowJoinPortsOf(StateContainer& container);

// What a card's join reads of the card.
struct CallRowJoin
{
    ChatMessage message;
    std::optional<ChatRoom> room;
    std::optional<QString> sessionId;
    std::optional<QString> viewerId;
    // The never-stored room of a session when the card has none.
    std::function<ChatRoom(const QString& sessionId)> placeholderRoom;
};

// Traces the press of a card's Join, also one that finds a join running.
void traceCallRowJoinPress(const CallRowJoinPorts& ports, const std::optional<QString>& sessionId, bool inFlight);

// Joins the card's scheduled meeting (opening its video call in the card's room, else the
// call's placeholder room) or its running call; what the user must hear, else none. A join
// that does not open and an error flush the trace.
[[nodiscard]] QCoro::Task<std::optional<QString>> joinCallRowCall(CallRowJoinPorts ports, CallRowJoin join,
                                                                   QObject* view);

} // namespace tolvik
