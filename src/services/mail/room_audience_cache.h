#pragma once

#include "models/mail/room_audience.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSlots;

// The last audience loaded per user and room, so a room's info shows it at
// once while a fresh one loads. Keyed by the signed-in user: another account
// never sees (or administers through) an audience it did not load itself.
class RoomAudienceCache
{
public:
    // Process-wide, created on first use; emptied on sign-out and account
    // switch (AccountSlot::MailCacheClear, registered when something is stored).
    static RoomAudienceCache& instance();

    std::optional<RoomAudience> find(const QString& userId, const QString& roomId) const;
    // An empty user id stores nothing.
    void store(const QString& userId, const QString& roomId, RoomAudience audience);
    void clear();

private:
    QHash<QString, QHash<QString, RoomAudience>> _byUser;
    const AccountSlots* _clearedBy = nullptr; // the slots that empty this cache
};

} // namespace tolvik
