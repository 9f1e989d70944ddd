#include "providers/mail/room_audience_calls.h"

#include "providers/mail/mail_audience_provider.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/mail/mail_audience_service.h"
#include "services/mail/room_audience_cache.h"

#include <memory>

namespace tolvik {

// Each call keeps its own copy of the client (and of the cache) until it ends, so a screen that
// goes meanwhile leaves nothing dangling.
namespace room_audience_calls_detail {

QCoro::Task<RoomAudience> roomAudienceCallsLoad(std::shared_ptr<MailAudienceService> mail,
                                                std::shared_ptr<RoomAudienceCache> cache, QString viewerId,
                                                QString roomId)
{
    RoomAudience loaded = co_await mail->roomAudience(roomId);
    if (cache)
        cache->store(viewerId, roomId, loaded);
    co_return loaded;
}

QCoro::Task<void> roomAudienceCallsKeep(std::shared_ptr<MailAudienceService> mail, QCoro::Task<void> call)
{
    co_await std::move(call);
    mail.reset();
}

QCoro::Task<SendAddressResolution> roomAudienceCallsAddresses(std::shared_ptr<MailAudienceService> mail, QString roomId,
                                                              std::optional<QString> teamId)
{
    co_return co_await mail->sendAddresses(std::move(roomId), std::move(teamId));
}

QCoro::Task<RoomAudience> roomAudienceCallsRefusedLoad()
{
    throw NotSignedInException();
    co_return RoomAudience{};
}

QCoro::Task<void> roomAudienceCallsRefused()
{
    throw NotSignedInException();
    co_return;
}

QCoro::Task<SendAddressResolution> roomAudienceCallsRefusedAddresses()
{
    throw NotSignedInException();
    co_return SendAddressResolution{};
}

} // namespace room_audience_calls_detail

RoomAudienceCalls::RoomAudienceCalls(StateContainer* state, MailAudienceService* injected)
    : _state(state), _injected(injected)
{
}

RoomAudienceCalls RoomAudienceCalls::over(StateContainer* state) const
{
    return RoomAudienceCalls(_state ? _state.data() : state, _injected);
}

std::shared_ptr<MailAudienceService> RoomAudienceCalls::client() const
{
    if (_injected)
        return mailAudienceOf(nullptr, _injected);
    // Signed out the window's client would fall back to the process's token: nobody's to speak for here.
    if (!_state || !sessionOf(*_state))
        return nullptr;
    return mailAudienceOf(_state.data());
}

std::optional<RoomAudience> RoomAudienceCalls::cached(const QString& viewerId, const QString& roomId) const
{
    if (!_state)
        return std::nullopt;
    const std::shared_ptr<RoomAudienceCache> cache = _state->read(roomAudienceCacheProvider).state();
    return cache ? cache->find(viewerId, roomId) : std::nullopt;
}

QCoro::Task<RoomAudience> RoomAudienceCalls::load(QString viewerId, QString roomId) const
{
    std::shared_ptr<RoomAudienceCache> cache =
        _state ? _state->read(roomAudienceCacheProvider).state() : std::shared_ptr<RoomAudienceCache>();
    std::shared_ptr<MailAudienceService> mail = client();
    if (!mail)
        return room_audience_calls_detail::roomAudienceCallsRefusedLoad();
    return room_audience_calls_detail::roomAudienceCallsLoad(std::move(mail), std::move(cache), std::move(viewerId),
                                                             std::move(roomId));
}

QCoro::Task<void> RoomAudienceCalls::addGuests(QString roomId, GuestSeating seating) const
{
    std::shared_ptr<MailAudienceService> mail = client();
    if (!mail)
        return room_audience_calls_detail::roomAudienceCallsRefused();
    QCoro::Task<void> call = mail->addGuests(std::move(roomId), std::move(seating));
    return room_audience_calls_detail::roomAudienceCallsKeep(std::move(mail), std::move(call));
}

QCoro::Task<void> RoomAudienceCalls::addInternalMembers(QString roomId, QStringList userIds,
                                                        std::optional<QString> level, bool shareHistory) const
{
    std::shared_ptr<MailAudienceService> mail = client();
    if (!mail)
        return room_audience_calls_detail::roomAudienceCallsRefused();
    QCoro::Task<void> call =
        mail->addInternalMembers(std::move(roomId), std::move(userIds), std::move(level), shareHistory);
    return room_audience_calls_detail::roomAudienceCallsKeep(std::move(mail), std::move(call));
}

QCoro::Task<void> RoomAudienceCalls::removeGuestIdentity(QString roomId, QString identityId) const
{
    std::shared_ptr<MailAudienceService> mail = client();
    if (!mail)
        return room_audience_calls_detail::roomAudienceCallsRefused();
    QCoro::Task<void> call = mail->removeGuestIdentity(std::move(roomId), std::move(identityId));
    return room_audience_calls_detail::roomAudienceCallsKeep(std::move(mail), std::move(call));
}

QCoro::Task<SendAddressResolution> RoomAudienceCalls::sendAddresses(QString roomId, std::optional<QString> teamId) const
{
    std::shared_ptr<MailAudienceService> mail = client();
    if (!mail)
        return room_audience_calls_detail::roomAudienceCallsRefusedAddresses();
    return room_audience_calls_detail::roomAudienceCallsAddresses(std::move(mail), std::move(roomId), std::move(teamId));
}

} // namespace tolvik
