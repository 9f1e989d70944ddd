// The never-track check before the tracker's first start: it opens over the main window with the
// installed apps judged, Cancel writes nothing, a site typed in it and "Start tracking" are saved
// with the review time, and turning on again needs no check.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "core/features/preference_parsers.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "screens/time_tracking/never_track_first_run.h"
#include "screens/time_tracking/never_track_rules.h"
#include "utils/async/spawn.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

tolvik::NeverTrackFirstRun* journeyNeverTrackCheck(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::NeverTrackFirstRun* check : window->findChildren<tolvik::NeverTrackFirstRun*>())
        if (check->isVisible())
            return check;
    return nullptr;
}

bool journeyNeverTrackReviewing(QWidget* window)
{
    tolvik::NeverTrackFirstRun* check = journeyNeverTrackCheck(window);
    return check && !check->isChecking() && check->editor() && check->editor()->isVisible();
}

bool journeyNeverTrackClick(QWidget* control)
{
    if (!control || !control->isVisible())
        return false;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

// Starts turning the tracker on the way the settings switch does; `done` is set once it ended.
void journeyNeverTrackTurnOn(QWidget* window, tolvik::StateContainer& state, std::shared_ptr<bool> done)
{
    tolvik::spawn([](QPointer<QWidget> window, tolvik::StateContainer* state, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        if (window)
            co_await tolvik::turnTrackerOn(window, *state);
        *done = true;
    }(window, &state, std::move(done)),
                  "never-track journey");
}

} // namespace

QCoro::Task<bool> journeyNeverTrack(TourContext& context)
{
    const QString journey = QStringLiteral("never-track");
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    tolvik::SyncedPreferencesNotifier& synced = state->read(tolvik::syncedPreferencesProvider);
    const auto settings = [&synced] { return synced.read(tolvik::synced_prefs::timeTrackerSettings()); };

    auto cancelled = std::make_shared<bool>(false);
    journeyNeverTrackTurnOn(window, *state, cancelled);
    auto judged = tourCaptureWhen(context, journey, QStringLiteral("never-track-first-run"),
                                  [window] { return journeyNeverTrackReviewing(window); },
                                  QStringLiteral("the check did not come to its review"));
    if (!co_await std::move(judged))
        co_return false;
    if (!journeyNeverTrackClick(journeyNeverTrackCheck(window)->cancelButton()))
        co_return tourFail(context, journey, QStringLiteral("never-track-cancel"), QStringLiteral("no Cancel"));
    auto closed = tourCaptureWhen(context, journey, QStringLiteral("never-track-cancelled"),
                                  [window, cancelled] { return *cancelled && !journeyNeverTrackCheck(window); },
                                  QStringLiteral("Cancel did not close the check"));
    if (!co_await std::move(closed))
        co_return false;
    if (settings().contains("reviewedAt") || settings().value("track", false))
        co_return tourFail(context, journey, QStringLiteral("never-track-cancelled"),
                           QStringLiteral("Cancel wrote the settings: ") + QString::fromStdString(settings().dump()));

    auto started = std::make_shared<bool>(false);
    journeyNeverTrackTurnOn(window, *state, started);
    auto again = tourCaptureWhen(context, journey, QStringLiteral("never-track-review"),
                                 [window] { return journeyNeverTrackReviewing(window); },
                                 QStringLiteral("the check did not open again"));
    if (!co_await std::move(again))
        co_return false;
    tolvik::NeverTrackRules* editor = journeyNeverTrackCheck(window)->editor();
    QLineEdit* site = tourEditorIn(editor->siteField());
    if (!site)
        co_return tourFail(context, journey, QStringLiteral("never-track-review"), QStringLiteral("no site field"));
    site->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(site, QStringLiteral("https://www.Example.com/private?x=1"));
    QTest::keyClick(site, Qt::Key_Return);
    if (!journeyNeverTrackClick(journeyNeverTrackCheck(window)->startButton()))
        co_return tourFail(context, journey, QStringLiteral("never-track-review"), QStringLiteral("no Start tracking"));
    auto saved = tourCaptureWhen(context, journey, QStringLiteral("never-track-started"),
                                 [window, started] { return *started && !journeyNeverTrackCheck(window); },
                                 QStringLiteral("Start tracking did not close the check"));
    if (!co_await std::move(saved))
        co_return false;
    const tolvik::TrackerRules rules =
        tolvik::TrackerRules::fromJson(synced.read(tolvik::synced_prefs::timeTrackerRules()));
    const bool siteSaved = std::any_of(rules.sites().begin(), rules.sites().end(), [](const tolvik::TrackerSiteRule& rule) {
        return rule.domain == QLatin1String("example.com") && rule.path == QStringLiteral("/private") &&
               rule.level == tolvik::TrackerLevel::never;
    });
    if (!siteSaved || !settings().value("track", false) || !settings().contains("reviewedAt") ||
        !settings()["reviewedAt"].is_string())
        co_return tourFail(context, journey, QStringLiteral("never-track-started"),
                           QStringLiteral("not saved: ") + QString::fromStdString(settings().dump()));
    tourPrint(QStringLiteral("   reviewed at ") + QString::fromStdString(settings()["reviewedAt"].get<std::string>()));

    // Reviewed once: on at once, no check.
    auto third = std::make_shared<bool>(false);
    journeyNeverTrackTurnOn(window, *state, third);
    auto direct = tourCaptureWhen(context, journey, QStringLiteral("never-track-on"),
                                  [third] { return *third; }, QStringLiteral("turning on again did not end"));
    if (!co_await std::move(direct))
        co_return false;
    if (!tolvik::PanelRoute::openRoutes(window).isEmpty())
        co_return tourFail(context, journey, QStringLiteral("never-track-on"), QStringLiteral("the check showed again"));
    co_return true;
}
