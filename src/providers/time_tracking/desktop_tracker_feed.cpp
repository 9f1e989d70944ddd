#include "providers/time_tracking/desktop_tracker_feed.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QTimer>

namespace tolvik {

namespace {

// The store's copy is the given user's own: loaded for them and read from the server.
bool syncedFor(const SyncedPreferences& store, const std::optional<QString>& userId)
{
    return userId && store.userId == userId && store.synced;
}

} // namespace

DesktopTrackerFeed::DesktopTrackerFeed(StateContainer& state)
    : QObject(&state)
    , _state(state)
{
    const std::vector<StateNotifierBase*> sources{&state.read(desktopTrackerProvider), &state.read(walletUserIdProvider),
                                                  &state.read(featurePolicyDecisionProvider(AppFeature::timeTracker)),
                                                  &state.read(syncedPreferencesProvider)};
    for (StateNotifierBase* source : sources)
        connect(source, &StateNotifierBase::changed, this, &DesktopTrackerFeed::scheduleFeed);
    scheduleFeed();
}

DesktopTrackerFeed::~DesktopTrackerFeed() = default;

DesktopTrackerNotifier* DesktopTrackerFeed::notifier() const
{
    return static_cast<DesktopTrackerNotifier*>(_notifier.data());
}

void DesktopTrackerFeed::scheduleFeed()
{
    // Several inputs change together at a sign-in: one feed a turn.
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        feed();
    });
}

void DesktopTrackerFeed::feed()
{
    DesktopTrackerNotifier* notifier = _state.read(desktopTrackerProvider).state();
    SyncedPreferencesNotifier& store = _state.read(syncedPreferencesProvider);
    const std::optional<QString> userId = _state.read(walletUserIdProvider).state();
    if (notifier != this->notifier()) {
        _notifier = notifier;
        _rulesText.reset();
        _synced = false;
        if (notifier) {
            QPointer<SyncedPreferencesNotifier> guard(&store);
            QPointer<DesktopTrackerNotifier> owner(notifier);
            DesktopTrackerNotifier::Synced synced;
            synced.read = [guard](const QString& key) -> Json {
                if (!guard)
                    return Json();
                const auto found = guard->state().values.find(key.toStdString());
                return found != guard->state().values.end() ? *found : Json();
            };
            // Only the holder's own user's copy is written: an earlier account's copy never
            // takes this user's rules or settings.
            synced.write = [guard, owner](const QString& key, const Json& value) {
                if (guard && owner && owner->signedInUserId() && guard->state().userId == owner->signedInUserId())
                    guard->set(key, value);
            };
            synced.synced = [guard, owner] {
                return guard && owner && syncedFor(guard->state(), owner->signedInUserId());
            };
            notifier->bindSynced(std::move(synced));
        }
    }
    if (!notifier)
        return;
    const SyncedPreferences& values = store.state();
    const bool storeIsUsers = userId && values.userId == userId;
    DesktopTrackerNotifier::Inputs inputs;
    inputs.userId = userId;
    inputs.featureAllowed = _state.read(featurePolicyDecisionProvider(AppFeature::timeTracker)).state().available;
    if (storeIsUsers) {
        const auto found = values.values.find("time-tracker.settings");
        if (found != values.values.end() && found->is_object())
            inputs.settings = *found;
    }
    spawn(notifier->evaluate(std::move(inputs)), "[Tracker] evaluate");

    const auto rules = values.values.find("time-tracker.rules");
    const std::string rulesText = storeIsUsers && rules != values.values.end() ? rules->dump() : std::string();
    if (_rulesText != rulesText) {
        const bool first = !_rulesText;
        _rulesText = rulesText;
        if (!first)
            notifier->rulesChanged();
    }
    const bool synced = syncedFor(values, userId);
    if (synced != _synced) {
        _synced = synced;
        notifier->syncedChanged(synced);
    }
}

} // namespace tolvik
