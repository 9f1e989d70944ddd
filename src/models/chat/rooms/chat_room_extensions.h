#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/direct_member.h"
#include "models/chat/messages/chat_enums.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;
struct User;

// The display rules every surface that shows a room shares: title, picture,
// the peer of a direct chat, agent rooms, muting, lenses and rights. Nothing
// here reads storage; callers pass the roster and the cached users.
struct ChatRoomExtensions
{
    using Users = QHash<QString, User>;

    // Never the peer of a direct chat, never the agent of an agent room.
    static QString reservedActorId() { return QStringLiteral("00000000-0000-0000-0000-000000000001"); }
    static QString defaultTitle(ChatRoomType type);

    // The title without knowing the viewer.
    static QString displayName(const ChatRoom& room);
    static QString resolveDisplayName(const ChatRoom& room, const std::optional<QString>& viewerId,
                                      const QList<ChatParticipant>& participants, const Users& users);
    // The other person of a direct chat, or empty text.
    static QString resolvePeerId(const ChatRoom& room, const std::optional<QString>& viewerId,
                                 const QList<ChatParticipant>& participants);
    static QString otherParticipantId(const ChatRoom& room, const std::optional<QString>& viewerId);
    static std::optional<DirectMember> directPeer(const ChatRoom& room, const std::optional<QString>& viewerId);
    static std::optional<ChatParticipant> dmPeerParticipant(const std::optional<QString>& viewerId,
                                                            const QList<ChatParticipant>& participants);
    static std::optional<QString> resolveAvatarUrl(const ChatRoom& room, const std::optional<QString>& viewerId,
                                                   const QList<ChatParticipant>& participants, const Users& users);

    static bool isAgentRoom(const ChatRoom& room, const std::optional<QString>& viewerId,
                            const QList<ChatParticipant>& participants);
    static std::optional<QString> purposeBuiltAgentId(const ChatRoom& room, const std::optional<QString>& viewerId,
                                                      const QList<ChatParticipant>& participants);

    static bool isMuted(const ChatRoom& room);
    static bool inChatsLens(const ChatRoom& room);
    static bool isBridgedMailRoom(const ChatRoom& room);
    static std::optional<QString> mailListPreview(const ChatRoom& room);
    static bool isWorkspaceRoomOf(const ChatRoom& room, const QString& teamId);
    static bool isUserAdmin(const ChatRoom& room, const QString& userId);
    static bool canEditIdentity(const ChatRoom& room, const QString& userId);
    static bool hasMember(const ChatRoom& room, const std::optional<QString>& userId);
};

struct ChatMessageExtensions
{
    static bool hasFile(const ChatMessage& message);
};

} // namespace tolvik
