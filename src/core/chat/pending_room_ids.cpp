#include "core/chat/pending_room_ids.h"

namespace tolvik {

QString pendingDraftRoomId(Instant now)
{
    return QLatin1String(kPendingDraftRoomPrefix) + QString::number(now.micros());
}

QString pendingThreadRoomId(const QString& sourceMessageId)
{
    return QLatin1String(kPendingThreadRoomPrefix) + sourceMessageId;
}

QString pendingStandaloneRoomId(Instant now)
{
    return QLatin1String(kPendingStandaloneRoomPrefix) + QString::number(now.micros());
}

bool isPendingRoomId(const QString& roomId)
{
    return roomId.startsWith(QLatin1String(kPendingThreadRoomPrefix))
           || roomId.startsWith(QLatin1String(kPendingStandaloneRoomPrefix)) || isDraftRoomId(roomId);
}

bool isDraftRoomId(const QString& roomId)
{
    return roomId.startsWith(QLatin1String(kPendingDraftRoomPrefix));
}

} // namespace tolvik
