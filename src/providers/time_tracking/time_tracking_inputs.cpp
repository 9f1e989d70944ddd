#include "providers/time_tracking/time_tracking_inputs.h"

#include "database/wallet/currency_cache_helper.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/window_owners.h"
#include "providers/time_tracking/time_entries_service_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"
#include "services/wallet/reward_events_service.h"

namespace tolvik {

const Computed<RewardEventsService*> timeChangesProvider{
    "timeChangesProvider", [](Watch& watch) -> RewardEventsService* {
        AccountSession* session = watch.watch(accountSessionProvider);
        return session ? &RewardEventsService::of(*session) : nullptr;
    }};

const Computed<qint64> timeRereadIntervalProvider{"timeRereadIntervalProvider", [](Watch&) { return qint64(2000); }};

TimeTrackingInputs readTimeTrackingInputs(StateContainer& container)
{
    TimeTrackingInputs inputs;
    auto& user = container.read(walletUserIdProvider);
    inputs.userId = user.state();
    inputs.cache = container.read(walletCacheProvider).state();
    inputs.changes = container.read(timeChangesProvider).state();
    inputs.rereadIntervalMs = container.read(timeRereadIntervalProvider).state();
    inputs.service = container.read(timeEntriesServiceProvider).state();
    if (AccountSession* session = sessionOf(container))
        inputs.onConnect = gatewayOpenings(session->gateway());
    QPointer<ComputedNotifier<std::optional<QString>>> now(&user);
    inputs.signedInUserId = [now]() -> std::optional<QString> { return now ? now->state() : std::nullopt; };
    inputs.retries = windowProcessScheduler(container);
    return inputs;
}

void rebuildOnInputChange(StateContainer& container, QObject& holder, std::function<void(StateContainer&)> rebuild)
{
    QPointer<StateContainer> owner(&container);
    const std::vector<StateNotifierBase*> sources{&container.read(walletUserIdProvider), &container.read(walletCacheProvider),
                                                  &container.read(timeChangesProvider),
                                                  &container.read(timeRereadIntervalProvider),
                                                  &container.read(timeEntriesServiceProvider)};
    for (StateNotifierBase* source : sources)
        QObject::connect(source, &StateNotifierBase::changed, &holder, [owner, rebuild] {
            if (owner)
                rebuild(*owner);
        }, Qt::QueuedConnection);
}

} // namespace tolvik
