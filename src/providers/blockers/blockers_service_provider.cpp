#include "providers/blockers/blockers_service_provider.h"

#include "services/blockers/blockers_service.h"

namespace tolvik {

const Provider<AccountServiceNotifier<BlockersService>> blockersServiceProvider{
    "blockersServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<BlockersService>(
            container, [](AccountSession& session) -> BlockersService& { return BlockersService::of(session); },
            [] { return std::make_unique<BlockersService>(BackendJsonClient::signedOut()); });
    }};

} // namespace tolvik
