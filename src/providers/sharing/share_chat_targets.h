#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "providers/state/computed.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// One chat an item may be posted in, named as the viewer sees it.
struct ShareChatTarget
{
    QString roomId;
    QString name;
    std::optional<QString> avatarUrl;

    bool operator==(const ShareChatTarget&) const = default;
};

// The rooms where posting an item would give its members access: no
// threads, mail, assistant, outside or local-only rooms, and only where the
// signed-in user holds a seat that may post. In the given order.
QList<ChatRoom> shareableRooms(const QList<ChatRoom>& rooms, const QMap<QString, QList<ChatParticipant>>& participants,
                               const std::optional<QString>& myUserId);

// The shareable rooms of the signed-in user, recomputed as rooms, rosters
// and names change.
extern const Computed<QList<ShareChatTarget>> shareChatTargetsProvider;

} // namespace tolvik
