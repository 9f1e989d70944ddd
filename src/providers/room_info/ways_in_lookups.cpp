#include "providers/room_info/ways_in_lookups.h"

#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/state_container.h"
#include "services/ways_in/ways_in_service.h"
#include "services/auth_http/api_error_message.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace {

WaysInService& waysInLookupsService(const QPointer<StateContainer>& state)
{
    if (!state)
        throw std::runtime_error("the window closed before the ways in were asked");
    return *state->read(waysInServiceProvider).state();
}

} // namespace

WaysInLookups waysInLookups(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    WaysInLookups lookups;
    lookups.githubInstallations = [container](QString teamId) {
        return waysInLookupsService(container).githubInstallations(std::move(teamId));
    };
    lookups.intakeCandidates = [container] { return waysInLookupsService(container).intakeCandidates(); };
    lookups.hostedMailOffer = [container](QString teamId) {
        return waysInLookupsService(container).hostedMailOffer(std::move(teamId));
    };
    return lookups;
}

QString WaysInLookups::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
