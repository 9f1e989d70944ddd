#pragma once

#include "models/mail/guest_seating.h"
#include "models/mail/room_audience.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class MailAudienceService;
class StateContainer;

// What a room's access screens and composers ask of its e-mail side, through the window's account's
// client as it is at each call (mailAudienceOf) unless one is injected. With the window gone or no
// one signed in on it, a call throws NotSignedInException and sends nothing; otherwise each call
// fails as the client does.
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
    // The addresses the account may send the room's e-mail from (the workspace's with `teamId`).
    [[nodiscard]] QCoro::Task<SendAddressResolution> sendAddresses(QString roomId,
                                                                   std::optional<QString> teamId) const;

private:
    // The client of this call: the injected one, else the window's signed-in account's.
    std::shared_ptr<MailAudienceService> client() const;

    QPointer<StateContainer> _state;
    MailAudienceService* _injected;
};

} // namespace tolvik
