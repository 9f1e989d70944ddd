#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Which kinds of mention the mention list of a room may offer. Pure.

// People who are not members yet: only top-level group, team, project and task
// rooms with no outside feed or mail, and only for an internal member.
bool allowsNonMemberMentions(const ChatRoom& room, const QList<ChatParticipant>& participants,
                             const std::optional<QString>& viewerActorId);
// "everyone" and "here": refused without a room, in assistant, unknown, mail and
// direct rooms, and in rooms fed by mail or an outside messenger.
bool allowsBroadcastMentions(const std::optional<ChatRoom>& room);

} // namespace tolvik
