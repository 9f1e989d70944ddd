#include "providers/users/person_identity_watch.h"

#include "providers/session/account_session_provider.h"
#include "services/session/account_session.h"
#include "services/users/gateway_identity_service.h"

namespace tolvik {

PersonIdentityWatch::PersonIdentityWatch(const QString& userId, GatewayIdentityService* identities)
    : StateNotifier(userId)
{
    if (identities)
        _stop = identities->watch({userId});
}

PersonIdentityWatch::~PersonIdentityWatch()
{
    onDispose();
}

void PersonIdentityWatch::onDispose()
{
    if (auto stop = std::exchange(_stop, nullptr))
        stop();
}

const FamilyProvider<PersonIdentityWatch, QString> personIdentityWatchProvider{
    "personIdentityWatchProvider",
    [](StateContainer& container, const QString& userId) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<PersonIdentityWatch>(userId, session ? &session->identities() : nullptr);
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
