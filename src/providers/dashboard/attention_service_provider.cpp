#include "providers/dashboard/attention_service_provider.h"

#include "services/dashboard/attention_service.h"

namespace tolvik {

const Provider<AccountServiceNotifier<AttentionService>> attentionServiceProvider{
    "attentionServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<AttentionService>(
            container, [](AccountSession& session) -> AttentionService& { return AttentionService::of(session); },
            [] { return std::make_unique<AttentionService>(BackendJsonClient::signedOut()); });
    }};

} // namespace tolvik
