#include "providers/mail/mail_audience_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/mail/mail_audience_service.h"
#include "services/mail/room_audience_cache.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<MailAudienceService>>> mailAudienceProvider{
    "mailAudienceProvider", [](StateContainer& container) {
        MailAudienceService::Options options;
        // The account's token (a window with no session: the window's): made again for the next account.
        options.token = sessionTokensOf(container);
        if (AccountSession* session = sessionOf(container))
            options.transport = &session->process().transport;
        return std::make_unique<ValueNotifier<std::shared_ptr<MailAudienceService>>>(
            std::make_shared<MailAudienceService>(std::move(options)));
    }};

const Provider<ValueNotifier<std::shared_ptr<RoomAudienceCache>>> roomAudienceCacheProvider{
    "roomAudienceCacheProvider", [](StateContainer& container) {
        // Read so the next account starts empty.
        sessionOf(container);
        return std::make_unique<ValueNotifier<std::shared_ptr<RoomAudienceCache>>>(std::make_shared<RoomAudienceCache>());
    }};

std::shared_ptr<MailAudienceService> mailAudienceOf(StateContainer* container, MailAudienceService* injected)
{
    if (injected)
        return std::shared_ptr<MailAudienceService>(std::shared_ptr<void>(), injected);
    if (container)
        return container->read(mailAudienceProvider).state();
    return std::make_shared<MailAudienceService>();
}

} // namespace tolvik
