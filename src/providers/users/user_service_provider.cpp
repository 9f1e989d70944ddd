#include "providers/users/user_service_provider.h"

#include "services/backend/backend_json_client.h"
#include "services/session/account_session.h"
#include "services/users/user_service.h"

namespace tolvik {

const Provider<AccountServiceNotifier<UserService>> userServiceProvider{
    "userServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<UserService>(
            container, [](AccountSession& session) -> UserService& { return session.users(); },
            [] {
                return std::make_unique<UserService>(BackendJsonClient([] { return std::optional<QString>(); }),
                                                     [] { return std::optional<SignedInUser>(); });
            });
    }};

UserService& requireUserService(StateContainer& container)
{
    return requireSession(container).users();
}

} // namespace tolvik
