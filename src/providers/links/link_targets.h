#pragma once

#include "models/calls/call_session.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/work/entity.h"
#include "services/chat/chat_service.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class StateContainer;

// Where an opened link leads, asked as the window's account at the time of each call.

// Whether the chat cache of the window's account (or `database`, which must outlive the call)
// holds the room; false signed out, and false when the cache cannot be read (`onFailure` hears why).
[[nodiscard]] QCoro::Task<bool> linkedRoomCached(StateContainer& state, QString roomId,
                                                 ChatDatabaseHelper* database = nullptr,
                                                 std::function<void(const char* why)> onFailure = {});

// The server's word on a room this device does not know; NotSignedInException signed out.
[[nodiscard]] QCoro::Task<ChatService::RoomLookup> linkedRoomLookUp(StateContainer& state, QString roomId);

// The room with its members; none on any error; NotSignedInException signed out.
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> linkedRoom(StateContainer& state, QString roomId);

// The entity an id names, with where it opens, asked as the window's account; none when there
// is no such entity, and nothing is sent while nobody is signed in on the window.
[[nodiscard]] QCoro::Task<std::optional<EntityRef>> linkedEntity(StateContainer& state, QString entityId);

// Joins the scheduled meeting of a code through the meetings feature; fails when it is not
// installed or refuses the code.
[[nodiscard]] QCoro::Task<CallSession> linkedMeetingJoin(QString code);

// The notice of a refused meeting join: by the error's type and status; the text is read only
// for errors that carry neither.
QString linkedMeetingJoinFailure(const std::exception_ptr& error);

// Opens the admitted meeting's call in `room` on this device's call surfaces; fails when nothing
// hosts calls.
[[nodiscard]] QCoro::Task<void> startLinkedMeetingCall(CallSession session, ChatRoom room,
                                                       QList<ChatParticipant> participants);

// Whether this device keeps a signed-in user to open a link as.
bool linkSignInSaved(StateContainer& state);

// What a share link's token opens, read by the window's account when one is open (else as the
// process's sign-in); fails as the share service does.
[[nodiscard]] QCoro::Task<Json> linkedShare(StateContainer& state, QString token);

} // namespace tolvik
