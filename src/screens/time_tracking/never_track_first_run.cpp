#include "screens/time_tracking/never_track_first_run.h"

#include "core/features/preference_parsers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/installed_apps_provider.h"
#include "screens/time_tracking/never_track_rules.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLoggingCategory>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcNeverTrackFirstRun, "tolvik.tracker.first_run")

constexpr char32_t kFirstRunStartGlyph = 0xE13C; // play

} // namespace

NeverTrackFirstRun::NeverTrackFirstRun(NeverTrackFirstRunHooks hooks, QWidget* parent)
    : QWidget(parent), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("never-track-first-run"));
    _computer = _hooks.computer ? _hooks.computer() : NeverTrackComputer{};
    // Read once: later changes of the preference do not reach an open check.
    _rules = TrackerRules::fromJson(_hooks.storedRules ? _hooks.storedRules() : Json::object());

    _stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* centre = new QVBoxLayout(waiting);
    centre->setContentsMargins(0, 48, 0, 48);
    auto* spinner = new AppSpinner(AppSpinnerSize::lg);
    spinner->setObjectName(QStringLiteral("never-track-checking"));
    spinner->setAccessibleName(QStringLiteral("Wendo is checking your apps"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    _spinner = spinner;
    _stack->addWidget(waiting);

    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setObjectName(QStringLiteral("never-track-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->hide();
    connect(_cancel, &AppInteraction::tapped, this, &NeverTrackFirstRun::cancelRequested);
    _start = new AppButton(QStringLiteral("Start tracking"), this);
    _start->setObjectName(QStringLiteral("never-track-start"));
    _start->setVariant(AppButtonVariant::primary);
    _start->setIcon(kFirstRunStartGlyph);
    _start->setLoading(true);
    _start->setInteractionEnabled(false);
    _start->hide();
    connect(_start, &AppInteraction::tapped, this, [this] {
        if (!_checking)
            Q_EMIT startRequested();
    });
    spawn(judge(), "never-track judging");
}

NeverTrackFirstRun::~NeverTrackFirstRun() = default;

QCoro::Task<void> NeverTrackFirstRun::judge()
{
    QPointer<NeverTrackFirstRun> self(this);
    const NeverTrackFirstRunHooks hooks = _hooks;
    std::vector<TrackerInstalledApp> installed;
    try {
        if (hooks.installedApps)
            installed = co_await withTimeout(hooks.installedApps(), kWaitMs);
        if (!self)
            co_return;
        const std::vector<TrackerInstalledApp> open = never_track::appsToJudge(installed, _rules);
        // Apps with a rule here, or judged before, are not asked about again.
        if (!open.empty() && hooks.judgeInstalled) {
            const TrackerJudgements judged = co_await withTimeout(hooks.judgeInstalled(open), kWaitMs);
            if (!self)
                co_return;
            _judgements = judged;
            _rules = _rules.withJudgements(judged);
        }
    } catch (const std::exception& error) {
        qCDebug(lcNeverTrackFirstRun).noquote() << QStringLiteral("[Tracker] ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    showEditor(std::move(installed));
}

void NeverTrackFirstRun::showEditor(std::vector<TrackerInstalledApp> installed)
{
    NeverTrackRulesOptions options;
    options.title = QStringLiteral("Check this once before tracking starts");
    options.lead = QStringLiteral(
        "Everything is tracked except what you set here. Wendo has set the private apps it found; change anything you like.");
    _editor = new NeverTrackRules(std::move(options));
    _editor->setComputer(_computer);
    _editor->setInstalledApps(std::move(installed));
    _editor->setRules(_rules);
    connect(_editor, &NeverTrackRules::changed, this, [this](const TrackerRules& rules) {
        _rules = rules;
        _editor->setRules(rules);
    });
    _stack->addWidget(_editor);
    _stack->setCurrentWidget(_editor);
    updateGeometry();
    _checking = false;
    if (_start) {
        _start->setLoading(false);
        _start->setInteractionEnabled(true);
    }
    Q_EMIT checkingFinished();
}

QCoro::Task<std::optional<NeverTrackReview>> showNeverTrackFirstRun(QWidget* context, NeverTrackFirstRunHooks hooks)
{
    auto job = [hooks](PanelRoute& route) -> QWidget* {
        auto* check = new NeverTrackFirstRun(hooks);
        QPointer<PanelRoute> guard(&route);
        QObject::connect(check, &NeverTrackFirstRun::cancelRequested, check, [guard] {
            if (guard)
                guard->requestDismiss();
        });
        QObject::connect(check, &NeverTrackFirstRun::startRequested, check, [guard, check] {
            if (guard)
                guard->close(std::any(check->review()));
        });
        check->cancelButton()->show();
        check->startButton()->show();
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Never track")), check,
                                        {check->cancelButton(), check->startButton()}, 600, 0, false, true);
        panel->setObjectName(QStringLiteral("never-track-first-run-panel"));
        return panel;
    };
    co_return co_await showAdaptivePanel<NeverTrackReview>(context, std::move(job), [] {
        // The spinner gives way to the editor: the panel grows to it.
        AdaptivePanelOptions options;
        options.followContentSize = true;
        return options;
    }());
}

NeverTrackComputer neverTrackComputer(StateContainer& state)
{
    NeverTrackComputer computer;
    computer.platform = trackerComputerPlatform();
    if (DesktopTrackerNotifier* tracker = state.read(desktopTrackerProvider).state())
        computer.recentDomains = tracker->recentDomains();
    return computer;
}

void bindNeverTrackTracker(NeverTrackFirstRunHooks& hooks, std::function<DesktopTrackerNotifier*()> tracker)
{
    hooks.judgeInstalled = [tracker](std::vector<TrackerInstalledApp> apps) -> QCoro::Task<TrackerJudgements> {
        DesktopTrackerNotifier* notifier = tracker();
        if (!notifier)
            co_return TrackerJudgements{};
        co_return co_await notifier->judgeInstalled(std::move(apps));
    };
    hooks.turnOn = [tracker](std::optional<NeverTrackReview> review) -> QCoro::Task<void> {
        if (DesktopTrackerNotifier* notifier = tracker()) {
            if (review)
                notifier->turnOn(review->judgements, review->rules);
            else
                notifier->turnOn();
        }
        co_return;
    };
}

NeverTrackFirstRunHooks neverTrackFirstRunHooks(StateContainer& state)
{
    NeverTrackFirstRunHooks hooks;
    SyncedPreferencesNotifier* synced = &state.read(syncedPreferencesProvider);
    QPointer<StateNotifierBase> syncedAlive(synced);
    hooks.settings = [synced, syncedAlive] { return syncedAlive ? synced->read(synced_prefs::timeTrackerSettings()) : Json::object(); };
    hooks.storedRules = [synced, syncedAlive] { return syncedAlive ? synced->read(synced_prefs::timeTrackerRules()) : Json::object(); };
    StateContainer* container = &state;
    hooks.computer = [container] { return neverTrackComputer(*container); };
    InstalledAppsNotifier* installed = &state.read(installedAppsProvider);
    QPointer<StateNotifierBase> installedAlive(installed);
    hooks.installedApps = [installed, installedAlive]() -> QCoro::Task<std::vector<TrackerInstalledApp>> {
        if (!installedAlive)
            co_return std::vector<TrackerInstalledApp>{};
        co_return co_await installed->apps();
    };
    // The tracker of whoever is signed in when each call is made.
    auto* trackerSource = &state.read(desktopTrackerProvider);
    QPointer<StateNotifierBase> trackerAlive(trackerSource);
    const auto tracker = [trackerSource, trackerAlive]() -> DesktopTrackerNotifier* {
        return trackerAlive ? trackerSource->state() : nullptr;
    };
    bindNeverTrackTracker(hooks, tracker);
    return hooks;
}

QCoro::Task<void> turnTrackerOn(QWidget* context, StateContainer& state)
{
    co_await turnTrackerOn(context, neverTrackFirstRunHooks(state));
}

QCoro::Task<void> turnTrackerOn(QWidget* context, NeverTrackFirstRunHooks hooks)
{
    const Json settings = hooks.settings ? hooks.settings() : Json::object();
    const bool reviewed = settings.is_object() && settings.contains("reviewedAt") && settings["reviewedAt"].is_string();
    if (reviewed) {
        if (hooks.turnOn)
            co_await hooks.turnOn(std::nullopt);
        co_return;
    }
    std::optional<NeverTrackReview> review = co_await showNeverTrackFirstRun(context, hooks);
    if (review && hooks.turnOn)
        co_await hooks.turnOn(std::move(review));
}

AppButton* NeverTrackFirstRun::cancelButton() const
{
    return _cancel;
}

AppButton* NeverTrackFirstRun::startButton() const
{
    return _start;
}

} // namespace tolvik
