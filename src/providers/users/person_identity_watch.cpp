#include "providers/users/person_identity_watch.h"

#include "services/users/gateway_identity_service.h"

namespace tolvik {

PersonIdentityWatch::PersonIdentityWatch(const QString& userId, GatewayIdentityService* identities)
    : StateNotifier(userId)
{
    GatewayIdentityService& service = identities ? *identities : GatewayIdentityService::instance();
    _stop = service.watch({userId});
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

} // namespace tolvik
