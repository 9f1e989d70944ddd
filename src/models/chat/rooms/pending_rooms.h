#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// Threads that exist only on this device until their first reply is sent:
// local rooms with a reserved id (core/chat/pending_room_ids.h) that open,
// show and take replies like any room. All pure.

// A thread to be started from `source`, a message of `parent`. It keeps the
// parent's membership unless `isPrivate` or the source is private.
ChatRoom buildPendingThreadRoom(const QString& creatorId, const ChatRoom& parent, bool isPrivate,
                                const ChatMessage& source, Instant now);
// A new thread under `parent` that starts from no message ("New conversation").
ChatRoom buildPendingStandaloneThreadRoom(const QString& creatorId, const ChatRoom& parent, bool isPrivate,
                                          Instant now);

// True when every member is an agent or the viewer; none for no viewer or a
// viewer who is not a member (callers read none as false).
std::optional<bool> viewerIsSoleHumanInThread(const QList<ChatParticipant>& members,
                                              const std::optional<QString>& viewerId);

// Where a quoted message missing from a thread's transcript is sought: a
// parent that is itself a thread, else the root room, else the parent.
std::optional<QString> anchorJumpRoomId(const ChatRoom& thread, const std::optional<ChatRoom>& parent);

// The message a thread was started from, drawn above its rows while the
// thread exists only here: the parent room's cached copy, else the copy kept
// (by pending room id) when the thread was opened; none without a source
// message and a parent.
std::optional<ChatMessage> heldThreadAnchor(const ChatRoom& room, const QList<ChatMessage>& parentCached,
                                            const QHash<QString, ChatMessage>& keptAnchors);

// Whose members decide which agents answer a send in `room`: a pending
// thread that inherits membership asks its root (else its parent).
QString agentTurnsRoomId(const ChatRoom& room);

// The common reaction to a failed thread send: marked failed and reported
// while its view is on screen; left alone (and silent) otherwise.
void handleThreadSendFailure(const std::exception_ptr& error, bool onScreen,
                             const std::function<void(const std::exception_ptr&)>& markFailed,
                             const std::function<void(const std::exception_ptr&)>& report);

} // namespace tolvik
