#pragma once


#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// The thread to open beside the open room after a send: the first listed room
// under the open room that was started from a message this device sent lately,
// not opened automatically before and not already in the secondary pane. None
// without an open room or without recent sends.
std::optional<ChatRoom> threadToAutoOpen(const std::optional<QString>& openRoomId,
                                         const std::optional<QString>& secondaryRoomId,
                                         const QSet<QString>& autoOpenedIds, const QList<ChatRoom>& rooms,
                                         const QSet<QString>& recentlySentIds);

} // namespace tolvik
