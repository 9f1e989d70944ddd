// The tracker from its settings: Settings › Time Tracker, tracking switched on through the
// never-track check, "Open" brings up the tracker window, and the pill floats while tracking runs.
#include "tracker_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/tracker_pill_host.h"
#include "core/features/preference_parsers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "screens/time_tracking/never_track_first_run.h"
#include "screens/time_tracking/never_track_rules.h"
#include "screens/time_tracking/tracker_settings_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QTest>

namespace {

// The sub-windows whose app is the one named: the pill's window, or the window holding the tracker's app.
QList<QWidget*> journeyTrackerWindows(const QString& role)
{
    QList<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->property("subWindowId").isValid())
            continue;
        const bool pill = top->objectName() == QLatin1String("tracker-pill-window");
        const bool tracker = top->findChild<QObject*>(QStringLiteral("tracker-window-app")) != nullptr;
        if ((role == tolvik::TrackerPillHost::kRole && pill) || (role == tolvik::TrackerWindowHost::kArguments && tracker))
            found.append(top);
    }
    return found;
}

bool journeyTrackerShown(const QString& role)
{
    const QList<QWidget*> windows = journeyTrackerWindows(role);
    return std::any_of(windows.begin(), windows.end(), [](QWidget* window) { return window->isVisible(); });
}

} // namespace

QCoro::Task<bool> journeyTracker(TourContext& context)
{
    const QString journey = QStringLiteral("tracker");
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!window || !state || !root)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    tolvik::SyncedPreferencesNotifier& synced = state->read(tolvik::syncedPreferencesProvider);
    const auto settings = [&synced] { return synced.read(tolvik::synced_prefs::timeTrackerSettings()); };

    // Settings › Time Tracker, as the tracker's own "open settings" leads there.
    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("timeTracker"));
    tourPrint(QStringLiteral("   opened /settings ") + tourOpen(*root, QStringLiteral("/settings")));
    auto panelShown = tourCaptureWhen(context, journey, QStringLiteral("tracker-settings"),
                                      [window] { return trackerJourneyPanel(window) != nullptr; },
                                      QStringLiteral("the Time Tracker section did not show"));
    if (!co_await std::move(panelShown))
        co_return false;
    tolvik::TrackerSettingsPanel* panel = trackerJourneyPanel(window);
    if (panel->trackSwitch()->value())
        co_return tourFail(context, journey, QStringLiteral("tracker-settings"), QStringLiteral("tracking was already on"));

    // The first switch-on runs the never-track check; Start tracking turns tracking on.
    panel->trackSwitch()->toggle();
    auto reviewing = tourCaptureWhen(
        context, journey, QStringLiteral("tracker-first-run"),
        [window] {
            tolvik::NeverTrackFirstRun* check = trackerJourneyCheck(window);
            return check && !check->isChecking() && check->editor() && check->editor()->isVisible();
        },
        QStringLiteral("the never-track check did not come to its review"));
    if (!co_await std::move(reviewing))
        co_return false;
    tolvik::AppButton* start = trackerJourneyCheck(window)->startButton();
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    auto on = tourCaptureWhen(
        context, journey, QStringLiteral("tracker-on"),
        [window, settings] {
            const tolvik::TrackerSettingsPanel* shown = trackerJourneyPanel(window);
            return !trackerJourneyCheck(window) && settings().value("track", false) == true && shown &&
                   shown->trackSwitch()->value();
        },
        QStringLiteral("Start tracking did not switch tracking on"));
    if (!co_await std::move(on))
        co_return false;
    // The tracker's first post lists this computer: the settings say so, not "No computer is tracking".
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("tracker-computer"),
        [window] {
            const tolvik::TrackerSettingsPanel* shown = trackerJourneyPanel(window);
            return shown && shown->computerLines().value(0).startsWith(QStringLiteral("Tracking on "));
        },
        QStringLiteral("the settings did not list this computer as tracking"));
    if (!co_await std::move(listed))
        co_return false;

    // "Open" brings up the tracker window.
    tolvik::AppButton* open = trackerJourneyPanel(window)->openButton();
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    if (!co_await tourWaitUntil([] { return journeyTrackerShown(tolvik::TrackerWindowHost::kArguments); }, 10000))
        co_return tourFail(context, journey, QStringLiteral("tracker-on"), QStringLiteral("Open brought up no tracker window"));
    tourPrint(QStringLiteral("   the tracker window is open"));
    // Pinned, then closed (it hides); the main window stays.
    for (QWidget* tracker : journeyTrackerWindows(tolvik::TrackerWindowHost::kArguments)) {
        if (auto* pin = tracker->findChild<QWidget*>(QStringLiteral("tracker-pin")))
            QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
        tracker->close();
    }
    if (!co_await tourWaitUntil([] { return !journeyTrackerShown(tolvik::TrackerWindowHost::kArguments); }, kTourShowCapMs))
        co_return tourFail(context, journey, QStringLiteral("tracker-on"), QStringLiteral("the tracker window did not close"));

    // While tracking runs the pill floats; switched off in the settings it goes.
    auto pill = tourCaptureWhen(context, journey, QStringLiteral("tracker-pill"),
                                [] { return journeyTrackerShown(tolvik::TrackerPillHost::kRole); },
                                QStringLiteral("the pill did not show while tracking runs"));
    if (!co_await std::move(pill))
        co_return false;
    trackerJourneyPanel(window)->pillSwitch()->toggle();
    auto gone = tourCaptureWhen(context, journey, QStringLiteral("tracker-pill-off"),
                                [] { return !journeyTrackerShown(tolvik::TrackerPillHost::kRole); },
                                QStringLiteral("the pill stayed with its switch off"));
    if (!co_await std::move(gone))
        co_return false;
    if (settings().value("pill", true) != false || !settings().contains("reviewedAt"))
        co_return tourFail(context, journey, QStringLiteral("tracker-pill-off"),
                           QStringLiteral("the settings lost a key: ") + QString::fromStdString(settings().dump()));
    co_return true;
}
