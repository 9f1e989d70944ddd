#pragma once

#include "models/mail/room_audience.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

// The last audience loaded per user and room, so a room's info shows it at
// once while a fresh one loads. One per window's account (it goes with the
// account's session), and keyed by the user besides: another account never
// sees (or administers through) an audience it did not load itself.
class RoomAudienceCache
{
public:
    std::optional<RoomAudience> find(const QString& userId, const QString& roomId) const;
    // An empty user id stores nothing.
    void store(const QString& userId, const QString& roomId, RoomAudience audience);
    void clear();

private:
    QHash<QString, QHash<QString, RoomAudience>> _byUser;
};

} // namespace tolvik
