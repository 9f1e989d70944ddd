#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Who a message is for and where the viewer stands in a room. All pure.

// A reply to a private message is private to the same people.
ChatMessage inReplyAudience(const ChatMessage& outgoing, const std::optional<ChatMessage>& repliedTo);
// With recipients: private to the sender and them (sender first, listed order).
// Without: the chosen audience stamped as is, or the message unchanged.
ChatMessage inChosenAudience(const ChatMessage& outgoing, const std::optional<QStringList>& recipientIds,
                             const std::optional<QString>& audience = std::nullopt);

// Whether a message is for the viewer: any message but a private one; a private one reaches its sender
// and the people it names, and one naming nobody reaches its sender only. No viewer: no private message.
bool messageReachesViewer(const ChatMessage& message, const std::optional<QString>& viewerId);

bool viewerIsInternalMember(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId);
// "You can read this conversation but not reply." for a view-only viewer, else none.
std::optional<QString> viewerPostBlockedReason(const QList<ChatParticipant>& participants,
                                               const std::optional<QString>& viewerId);
// Everyone but the viewer; only agents when `agentsOnly` (a direct chat).
QList<ChatParticipant> mentionableParticipants(const std::optional<QString>& viewerId, bool agentsOnly,
                                               const QList<ChatParticipant>& participants);
// The people other than the viewer, agents left out; empty without a viewer.
QList<ChatParticipant> otherPeople(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId);

} // namespace tolvik
