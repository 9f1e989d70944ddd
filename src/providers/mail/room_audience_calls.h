#pragma once

#include "models/mail/room_audience.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class MailAudienceService;
class StateContainer;
struct GuestSeating;

// What a room's access screens ask of its e-mail side, through the window's account's client as
// it is at each call (mailAudienceOf) unless one is injected. Each call fails as the client does.
class RoomAudienceCalls
{
public:
    // `injected` (not owned) must outlive every call made through these.
    explicit RoomAudienceCalls(StateContainer* state, MailAudienceService* injected = nullptr);

    // These calls over `state`'s account and cache when they name no window of their own.
    RoomAudienceCalls over(StateContainer* state) const;

    // The account's last loaded audience of the room, if any.
    std::optional<RoomAudience> cached(const QString& viewerId, const QString& roomId) const;
    // Loads the room's audience and keeps it in the cache of the account that asked.
    [[nodiscard]] QCoro::Task<RoomAudience> load(QString viewerId, QString roomId) const;
    [[nodiscard]] QCoro::Task<void> addGuests(QString roomId, GuestSeating seating) const;
    [[nodiscard]] QCoro::Task<void> addInternalMembers(QString roomId, QStringList userIds,
                                                       std::optional<QString> level, bool shareHistory) const;
    [[nodiscard]] QCoro::Task<void> removeGuestIdentity(QString roomId, QString identityId) const;

private:
    QPointer<StateContainer> _state;
    MailAudienceService* _injected;
};

} // namespace tolvik
