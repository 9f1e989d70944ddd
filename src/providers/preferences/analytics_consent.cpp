#include "providers/preferences/analytics_consent.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/analytics/posthog_service.h"

namespace tolvik {

void followAnalyticsConsent(StateContainer& state, PostHogService& service)
{
    listen(
        state.read(analyticsSharingAllowedProvider), &state,
        [&service](bool allowed) { service.setSharingAllowed(allowed); }, true);
}

} // namespace tolvik
