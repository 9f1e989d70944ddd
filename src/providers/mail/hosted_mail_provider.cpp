#include "providers/mail/hosted_mail_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/mail/hosted_mail_service.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<HostedMailService>>> hostedMailServiceProvider{
    "hostedMailServiceProvider", [](StateContainer& container) {
        // Read as a dependency: the next account gets a client of its own.
        return std::make_unique<ValueNotifier<std::shared_ptr<HostedMailService>>>(
            std::make_shared<HostedMailService>(sessionTokensOf(container)));
    }};

} // namespace tolvik
