#include "providers/chat/threads/thread_sender_labels.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/room_list_preview.h"
#include "providers/assistant/own_assistant.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/users/cached_user.h"

#include <algorithm>

namespace tolvik {

const Computed<AgentViewer> agentViewerProvider{"agentViewerProvider", [](Watch& w) {
    return w.watch(agentNameForViewerProvider).viewer;
}};

QString threadReplySenderLabel(Watch& reader, const ChatRoom& room, bool agent,
                               const QList<ChatParticipant>& participants, const std::optional<QString>& senderId,
                               const std::optional<QString>& storedName)
{
    const bool agentSender =
        senderId && (agent || std::any_of(participants.cbegin(), participants.cend(), [&](const ChatParticipant& p) {
                         return p.id == *senderId && isAgentActor(p.actorKind);
                     }));
    const bool external = room.externalSource && !room.externalSource->isEmpty();
    std::optional<QString> cachedName;
    AgentViewer viewer;
    if (agentSender) {
        viewer = reader.watch(agentViewerProvider);
    } else if (senderId && !external) {
        if (const std::optional<User>& user = reader.watch(cachedUserProvider(*senderId)).user)
            if (!user->displayName.isEmpty())
                cachedName = user->displayName;
    }
    return previewSenderLabel(agentSender, external, cachedName, senderId, storedName, viewer);
}

QString roomSenderLabel(Watch& reader, const ChatRoom& room, const QList<ChatParticipant>& participants)
{
    return threadReplySenderLabel(reader, room, room.lastMessageSenderKind == QLatin1String("agent"), participants,
                                  room.lastMessageSenderId, room.lastMessageSender);
}

QList<ChatParticipant> threadRoster(Watch& reader, const ChatRoom& thread)
{
    StateContainer& state = reader.container();
    QList<ChatParticipant> roster = state.read(chatParticipantsByRoomProvider(thread.id)).state();
    if (roster.isEmpty() && thread.parentRoomId && !thread.parentRoomId->isEmpty())
        roster = state.read(chatParticipantsByRoomProvider(*thread.parentRoomId)).state();
    return roster;
}

} // namespace tolvik
