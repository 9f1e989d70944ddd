#include "models/chat/rooms/chat_audience.h"

#include "models/chat/messages/chat_message.h"

namespace tolvik {
namespace {

const ChatParticipant* audienceFirstMatch(const QList<ChatParticipant>& participants, const QString& viewerId)
{
    for (const ChatParticipant& participant : participants) {
        if (participant.id == viewerId)
            return &participant;
    }
    return nullptr;
}

} // namespace

ChatMessage inReplyAudience(const ChatMessage& outgoing, const std::optional<ChatMessage>& repliedTo)
{
    if (!repliedTo || repliedTo->audience != QLatin1String("private"))
        return outgoing;
    ChatMessage reply = outgoing;
    reply.audience = QStringLiteral("private");
    if (repliedTo->privateTo)
        reply.privateTo = repliedTo->privateTo;
    return reply;
}

ChatMessage inChosenAudience(const ChatMessage& outgoing, const std::optional<QStringList>& recipientIds,
                             const std::optional<QString>& audience)
{
    ChatMessage out = outgoing;
    if (!recipientIds) {
        if (audience)
            out.audience = *audience;
        return out;
    }
    QStringList privateTo = {outgoing.senderId};
    for (const QString& id : *recipientIds) {
        if (id != outgoing.senderId)
            privateTo.append(id);
    }
    out.audience = QStringLiteral("private");
    out.privateTo = privateTo;
    return out;
}

bool messageReachesViewer(const ChatMessage& message, const std::optional<QString>& viewerId)
{
    if (!message.isPrivateAudience())
        return true;
    if (!viewerId || viewerId->isEmpty())
        return false;
    if (message.senderId == *viewerId)
        return true;
    return message.privateTo && message.privateTo->contains(*viewerId);
}

bool viewerIsInternalMember(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId)
{
    if (!viewerId || viewerId->isEmpty())
        return false;
    const ChatParticipant* viewer = audienceFirstMatch(participants, *viewerId);
    return viewer && viewer->membershipClass != QLatin1String("external");
}

std::optional<QString> viewerPostBlockedReason(const QList<ChatParticipant>& participants,
                                               const std::optional<QString>& viewerId)
{
    if (!viewerId || viewerId->isEmpty())
        return std::nullopt;
    const ChatParticipant* viewer = audienceFirstMatch(participants, *viewerId);
    if (!viewer || viewer->canPost())
        return std::nullopt;
    return QStringLiteral("You can read this conversation but not reply.");
}

QList<ChatParticipant> mentionableParticipants(const std::optional<QString>& viewerId, bool agentsOnly,
                                               const QList<ChatParticipant>& participants)
{
    QList<ChatParticipant> offered;
    for (const ChatParticipant& participant : participants) {
        if (viewerId && participant.id == *viewerId)
            continue;
        if (agentsOnly && !participant.isAgent())
            continue;
        offered.append(participant);
    }
    return offered;
}

QList<ChatParticipant> otherPeople(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId)
{
    QList<ChatParticipant> others;
    if (!viewerId)
        return others;
    for (const ChatParticipant& participant : participants) {
        if (participant.id != *viewerId && !participant.isAgent())
            others.append(participant);
    }
    return others;
}

} // namespace tolvik
