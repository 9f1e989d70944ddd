// The never-track check before the tracker's first start: it opens over the main window with the
// installed apps judged, Cancel writes nothing, a site typed in it and "Start tracking" are saved
// with the review time, and turning on again needs no check. Then, with tracking on, the settings'
// "Never track" card stays open while the tracker runs, Never chosen for an installed app there is
// written at once, and that app's window in front is no longer tracked.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "platform/host_channels.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "screens/time_tracking/tracker_rule_row.h"
#include "screens/time_tracking/tracker_settings_panel.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "widgets/menus/menu_row.h"
#include "widgets/pickers/option_picker.h"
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

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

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

const QString kJourneyNeverTrackApp = QStringLiteral("org.tour.Sketchbook");

// An app installed for this run only, in the private home's applications folder.
bool journeyNeverTrackInstall()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QFile entry(folder + u'/' + kJourneyNeverTrackApp + QStringLiteral(".desktop"));
    return QDir().mkpath(folder) && entry.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && entry.write("[Desktop Entry]\nType=Application\nName=Sketchbook\nExec=sketchbook\n") > 0;
}

tolvik::NeverTrackRules* journeyNeverTrackSettingsEditor(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::TrackerSettingsPanel* panel : window->findChildren<tolvik::TrackerSettingsPanel*>())
        if (panel->isVisible() && !panel->isEmpty())
            return panel->findChild<tolvik::NeverTrackRules*>();
    return nullptr;
}

tolvik::TrackerRuleRow* journeyNeverTrackRow(tolvik::NeverTrackRules* editor, const QString& title)
{
    if (!editor)
        return nullptr;
    for (tolvik::TrackerRuleRow* row : editor->findChildren<tolvik::TrackerRuleRow*>())
        if (row->isVisible() && row->fields().title == title)
            return row;
    return nullptr;
}

tolvik::MenuRow* journeyNeverTrackMenuRow(const QString& label)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::MenuRow* row : top->findChildren<tolvik::MenuRow*>())
            if (row->isVisible() && row->label() == label)
                return row;
    return nullptr;
}

// One signal as the desktop's host sends it.
void journeyNeverTrackSignal(const tolvik::Json& signal)
{
    tolvik::spawn(tolvik::HostChannels::instance().callApp(QString::fromLatin1(tolvik::TrackerNative::kChannel),
                                                           QStringLiteral("signal"), signal),
                  "never-track journey: a host signal");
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
    if (!journeyNeverTrackInstall())
        co_return tourFail(context, journey, journey, QStringLiteral("could not install the journey's app"));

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

    // Settings › Time Tracker with tracking on: "Never track" opened stays open while the tracker runs.
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("never-track-on"), QStringLiteral("no root view"));
    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("timeTracker"));
    tourPrint(QStringLiteral("   opened /settings ") + tourOpen(*root, QStringLiteral("/settings")));
    auto editorShown = tourCaptureWhen(context, journey, QStringLiteral("never-track-settings"),
                                       [window] { return journeyNeverTrackSettingsEditor(window) != nullptr; },
                                       QStringLiteral("the settings show no never-track card"));
    if (!co_await std::move(editorShown))
        co_return false;
    QPointer<tolvik::NeverTrackRules> card = journeyNeverTrackSettingsEditor(window);
    if (!journeyNeverTrackClick(card->findChild<QWidget*>(QStringLiteral("never-track-header"))))
        co_return tourFail(context, journey, QStringLiteral("never-track-settings"), QStringLiteral("no Never track header"));
    auto opened = tourCaptureWhen(context, journey, QStringLiteral("never-track-open"),
                                  [card] { return card && card->isOpen(); }, QStringLiteral("the card did not open"));
    if (!co_await std::move(opened))
        co_return false;
    QLineEdit* search = tourEditorIn(card->searchField());
    if (!search)
        co_return tourFail(context, journey, QStringLiteral("never-track-open"), QStringLiteral("no search field"));
    search->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(search, QStringLiteral("Sketch"));
    // Meanwhile the person works in a terminal, switching its windows: the tracker's state moves.
    journeyNeverTrackSignal(tolvik::Json{{"type", "app"}, {"id", "org.gnome.Terminal"}, {"name", "Terminal"}});
    auto working = std::make_shared<QTimer>();
    auto turn = std::make_shared<int>(0);
    QObject::connect(working.get(), &QTimer::timeout, working.get(), [turn] {
        journeyNeverTrackSignal(tolvik::Json{{"type", "title"}, {"id", "org.gnome.Terminal"},
                                             {"title", QStringLiteral("release notes %1").arg(++*turn).toStdString()}});
    });
    working->start(700);
    auto held = tourWaitUntil([card] { return !card || !card->isOpen(); }, 6000);
    if (co_await std::move(held) || journeyNeverTrackSettingsEditor(window) != card.data())
        co_return tourFail(context, journey, QStringLiteral("never-track-open"),
                           QStringLiteral("the card closed while tracking ran"));
    tourPrint(QStringLiteral("   the card stayed open for 6 s of tracking"));

    // Never for the app, through its row's level menu.
    auto listed = tourCaptureWhen(context, journey, QStringLiteral("never-track-app"),
                                  [card] { return journeyNeverTrackRow(card, QStringLiteral("Sketchbook")) != nullptr; },
                                  QStringLiteral("the installed app has no row"));
    if (!co_await std::move(listed))
        co_return false;
    tolvik::TrackerRuleRow* row = journeyNeverTrackRow(card, QStringLiteral("Sketchbook"));
    if (!journeyNeverTrackClick(row->levelMenu()->picker()->triggerWidget()))
        co_return tourFail(context, journey, QStringLiteral("never-track-app"), QStringLiteral("no level menu"));
    auto menu = tourCaptureWhen(context, journey, QStringLiteral("never-track-levels"),
                                [] { return journeyNeverTrackMenuRow(QStringLiteral("Never")) != nullptr; },
                                QStringLiteral("the level menu offers no Never"));
    if (!co_await std::move(menu))
        co_return false;
    journeyNeverTrackClick(journeyNeverTrackMenuRow(QStringLiteral("Never")));
    const auto neverRule = [&synced] {
        const tolvik::TrackerRules written = tolvik::TrackerRules::fromJson(synced.read(tolvik::synced_prefs::timeTrackerRules()));
        return std::any_of(written.apps().begin(), written.apps().end(), [](const tolvik::TrackerAppRule& rule) {
            return rule.id.compare(kJourneyNeverTrackApp, Qt::CaseInsensitive) == 0 && rule.level == tolvik::TrackerLevel::never;
        });
    };
    auto written = tourCaptureWhen(context, journey, QStringLiteral("never-track-written"),
                                   [neverRule] { return neverRule(); }, QStringLiteral("Never was not written"));
    if (!co_await std::move(written))
        co_return false;
    // The rule came back to the card: it is the same one, still open.
    auto settled = tourWaitUntil([card] { return !card || !card->isOpen(); }, 1500);
    if (co_await std::move(settled) || journeyNeverTrackSettingsEditor(window) != card.data())
        co_return tourFail(context, journey, QStringLiteral("never-track-written"), QStringLiteral("the card closed with the rule"));
    working->stop();

    // The app's window in front: the tracker holds it as never tracked, with nothing of it in the block.
    const auto tracker = [state]() { return state->read(tolvik::desktopTrackerProvider).state(); };
    journeyNeverTrackSignal(tolvik::Json{{"type", "app"}, {"id", kJourneyNeverTrackApp.toStdString()}, {"name", "Sketchbook"}});
    journeyNeverTrackSignal(tolvik::Json{{"type", "title"}, {"id", kJourneyNeverTrackApp.toStdString()}, {"title", "Secret plans"}});
    auto honoured = tourCaptureWhen(
        context, journey, QStringLiteral("never-track-honoured"),
        [tracker] {
            tolvik::DesktopTrackerNotifier* notifier = tracker();
            if (!notifier || !notifier->state().running || !notifier->state().now.neverCause)
                return false;
            const std::optional<tolvik::TrackerBlock>& block = notifier->state().now.block;
            return !block || std::none_of(block->apps.begin(), block->apps.end(), [](const tolvik::TrackerAppSpans& app) {
                return app.appId.compare(kJourneyNeverTrackApp, Qt::CaseInsensitive) == 0;
            });
        },
        QStringLiteral("the never-tracked app in front was still tracked"));
    co_return co_await std::move(honoured);
}
