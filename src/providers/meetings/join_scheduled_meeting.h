#pragma once

#include "models/calls/call_session.h"
#include "models/chat/rooms/chat_room.h"
#include "services/calls/call_surfaces.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tolvik {

struct ScheduledMeetingJoinPorts
{
    std::function<QCoro::Task<CallSession>(QString meetingId)> join;
    std::function<void(CallStart call)> openCallSurface;
    std::function<void(const QString& text)> showSnackBar;
    // The room of the joined session when the caller gave none (a call card's placeholder room).
    std::function<std::optional<ChatRoom>(const CallSession& session)> roomOf;
    // Takes a failure's error text in place of the snack bar: the caller words and traces it.
    std::function<void(const QString& error)> failed;
};

// Joins or starts the meeting, then opens its video call in `room`, else in `roomOf` the session
// (nothing opens without either).
// A failure is told only while `view` is still there.
[[nodiscard]] QCoro::Task<void> joinScheduledMeeting(QObject* view, std::optional<ChatRoom> room, QString meetingId,
                                                     ScheduledMeetingJoinPorts ports);

} // namespace tolvik
