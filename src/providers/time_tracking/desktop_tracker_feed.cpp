#include "providers/time_tracking/desktop_tracker_feed.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/desktop_tracker_summary.h"
#include "providers/wallet/currency_notifier.h"
#include "utils/async/spawn.h"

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
        disconnect(_watch);
        if (notifier)
            _watch = connect(notifier, &StateNotifierBase::changed, this, &DesktopTrackerFeed::trackerChanged);
        Q_EMIT trackerChanged();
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

TrackerSummary DesktopTrackerFeed::summary(const QHash<QString, QString>& allocationTitles)
{
    if (!_followingSummary) {
        _followingSummary = true;
        followSummarySources();
    }
    _allocationTitles = allocationTitles;
    DesktopTrackerNotifier* tracker = notifier();
    const DesktopTrackerState state = tracker ? tracker->state() : DesktopTrackerState{};
    const TrackerSummary made = desktopTrackerSummary(state, _state.read(taskProvider).state().tasks,
                                                      _state.read(trackerStatusProvider).state().value, _allocationTitles);
    _lastSummary = made;
    return made;
}

void DesktopTrackerFeed::followSummarySources()
{
    disconnect(_tasksWatch);
    disconnect(_tasksGone);
    disconnect(_statusWatch);
    disconnect(_statusGone);
    TaskNotifier& tasks = _state.read(taskProvider);
    TrackerStatusNotifier& status = _state.read(trackerStatusProvider);
    _tasksWatch = connect(&tasks, &StateNotifierBase::changed, this, &DesktopTrackerFeed::summarySourcesChanged);
    _statusWatch = connect(&status, &StateNotifierBase::changed, this, &DesktopTrackerFeed::summarySourcesChanged);
    // A holder made anew (another account, other inputs) is followed again by the next summary,
    // which the told change asks for (signed out, nothing asks).
    const auto gone = [this] {
        disconnect(_tasksWatch);
        disconnect(_statusWatch);
        _followingSummary = false;
        _lastSummary.reset();
        QTimer::singleShot(0, this, [this] {
            if (notifier())
                Q_EMIT trackerChanged();
        });
    };
    _tasksGone = connect(&tasks, &StateNotifierBase::disposing, this, gone);
    _statusGone = connect(&status, &StateNotifierBase::disposing, this, gone);
}

void DesktopTrackerFeed::summarySourcesChanged()
{
    // Most task edits touch no title the status line shows: only a changed line is told.
    const std::optional<TrackerSummary> before = _lastSummary;
    if (!notifier() || summary(_allocationTitles) == before)
        return;
    Q_EMIT trackerChanged();
}

} // namespace tolvik
