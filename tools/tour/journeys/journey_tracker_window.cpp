// The tracker window over a scripted tracker: the tray's tracker row opens it; Pause and Resume on
// the now card reach the main window's handler and come back as new views; a row of today opens
// with its details; moving one of its apps to a task offers Undo, which reaches the handler too.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tray/system_tray.h"
#include "app_bootstrap/window/tracker_window_app.h"
#include "app_bootstrap/window/tracker_windows.h"
#include "models/time_tracking/tracker_kinds.h"
#include "providers/time_tracking/tracker_action_protocol.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "screens/time_tracking/tracker_block_details_view.h"
#include "screens/time_tracking/tracker_screen.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/wallet/tracked_block_line.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

namespace {

// A tracker that answers every action at once and keeps what it was asked.
class JourneyScriptedTracker final : public tolvik::TrackerActionHandler
{
public:
    explicit JourneyScriptedTracker(tolvik::TrackerWindowHost& host) : _host(host) {}

    bool paused = false;
    QStringList heard;

    tolvik::TrackerView view() const
    {
        const tolvik::Instant now = tolvik::Clock::instance().now();
        tolvik::TrackerView view;
        view.supported = true;
        view.running = !paused;
        view.paused = paused;
        view.now.phase = paused ? tolvik::TrackerPhase::idle : tolvik::TrackerPhase::tracking;
        view.now.title = QStringLiteral("Release notes");
        view.now.taskId = QStringLiteral("demo-task-release");
        view.now.since = now.plusMillis(-25 * 60000);
        view.now.clientId = QStringLiteral("tour-now");
        tolvik::TrackerDayBlock block;
        tolvik::TimeEntry& entry = block.entry;
        entry.id = QStringLiteral("tour-block");
        entry.userId = QStringLiteral("tour");
        entry.source = QStringLiteral("activity");
        entry.startedAt = now.plusMillis(-90 * 60000);
        entry.endedAt = now.plusMillis(-50 * 60000);
        entry.minutes = 40;
        entry.running = false;
        entry.clientId = QStringLiteral("tour-block-activity");
        for (const auto& [id, name, minutes] : {std::tuple{"code", "Visual Studio Code", 28}, std::tuple{"firefox", "Firefox", 12}}) {
            tolvik::TrackerApp app;
            app.appId = QString::fromUtf8(id);
            app.name = QString::fromUtf8(name);
            app.minutes = minutes;
            entry.apps.push_back(app);
        }
        block.title = QStringLiteral("Unsorted");
        view.today = {block};
        view.todayMinutes = 65;
        return view;
    }

    QCoro::Task<void> pause() override { co_await changed(QStringLiteral("pause"), true); }
    QCoro::Task<void> resume() override { co_await changed(QStringLiteral("resume"), false); }
    QCoro::Task<void> turnOn() override { co_await changed(QStringLiteral("turn_on"), false); }
    QCoro::Task<void> chooseNow(bool, std::optional<QString>) override { co_return; }
    QCoro::Task<void> answerAway(bool) override { co_return; }
    QCoro::Task<void> answerExisting(bool) override { co_return; }
    QCoro::Task<void> answerNeverOffer(bool) override { co_return; }
    QCoro::Task<void> grantAccessibility() override { co_return; }
    QCoro::Task<QString> resolveDraft(QString, bool, std::optional<QString>) override { co_return QString(); }
    QCoro::Task<QString> neverTrack(std::optional<QString>, std::optional<QString>, tolvik::TrackerLevel,
                                    std::optional<QString>) override
    {
        co_return QString();
    }
    QCoro::Task<void> openInApp(QString) override { co_return; }
    QCoro::Task<void> askWendo(QString, QList<tolvik::TrackerChip>) override { co_return; }
    QCoro::Task<tolvik::Json> searchTasks(QString, std::vector<tolvik::TrackerSuggestion>, std::optional<QString>) override
    {
        co_return tolvik::Json::array({tolvik::Json{{"id", "demo-task-release"}, {"title", "Release notes"}}});
    }
    QCoro::Task<QString> createTask(QString) override { co_return QStringLiteral("tour-new-task"); }
    QCoro::Task<tolvik::TrackerBlockChange> moveBlock(tolvik::TrackerBlockTarget target, bool,
                                                      std::optional<QString> taskId) override
    {
        heard.append(QStringLiteral("move ") + target.appId.value_or(QString()) + QStringLiteral(" to ")
                     + taskId.value_or(QString()));
        co_return tolvik::TrackerBlockChange{QStringLiteral("Moved Firefox to Release notes"), QStringLiteral("tour-undo")};
    }
    QCoro::Task<tolvik::TrackerBlockChange> deleteTime(tolvik::TrackerBlockTarget) override { co_return {}; }
    QCoro::Task<void> undo(QString undoKey) override
    {
        heard.append(QStringLiteral("undo ") + undoKey);
        co_return;
    }
    QCoro::Task<void> setWindowRole(QString, QString, tolvik::TrackerRole) override { co_return; }
    QCoro::Task<void> agentStillRunning(bool) override { co_return; }
    QCoro::Task<void> switchToManual(QString) override { co_return; }
    QCoro::Task<void> stopTimer(QString) override { co_return; }
    QCoro::Task<void> decideCard(QString, bool, QString) override { co_return; }
    QCoro::Task<QString> forgetDetails(QStringList, QStringList) override { co_return QString(); }
    QCoro::Task<void> markWendoRead(tolvik::Instant) override { co_return; }

private:
    QCoro::Task<void> changed(QString what, bool nowPaused)
    {
        heard.append(what);
        paused = nowPaused;
        co_await _host.refresh(true);
    }

    tolvik::TrackerWindowHost& _host;
};

tolvik::TrackerScreen* journeyTrackerScreen()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* screen = top->findChild<tolvik::TrackerScreen*>())
                return screen;
    return nullptr;
}

template <typename T>
T* journeyTrackerShown(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (T* found : root->findChildren<T*>(name))
        if (found->isVisible())
            return found;
    return nullptr;
}

bool journeyTrackerClick(QWidget* control)
{
    if (!control || !control->isVisible())
        return false;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

// The tracker window itself beside the step's capture of the main window.
void journeyTrackerGrab(TourContext& context, const QString& name)
{
    if (tolvik::TrackerScreen* screen = journeyTrackerScreen(); screen && !context.options.outDir.isEmpty())
        tourSavePng(screen->window()->grab(), context.options.outDir + QStringLiteral("/tracker-window-") + name + QStringLiteral(".png"));
}

QAction* journeyTrackerTrayRow(const QString& label)
{
    for (QMenu* menu : qApp->findChildren<QMenu*>(QStringLiteral("trayMenu")))
        for (QAction* action : menu->actions())
            if (action->text() == label)
                return action;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->objectName() == QLatin1String("trayMenu"))
            for (QAction* action : menu->actions())
                if (action->text() == label)
                    return action;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyTrackerWindow(TourContext& context)
{
    const QString journey = QStringLiteral("tracker-window");
    tolvik::TrackerWindows* windows = context.application ? context.application->trackerWindows() : nullptr;
    auto* tray = qApp->findChild<tolvik::SystemTray*>(QStringLiteral("system_tray"), Qt::FindDirectChildrenOnly);
    if (!windows || !tray)
        co_return tourFail(context, journey, journey, QStringLiteral("no tracker windows or tray"));
    tolvik::TrackerWindowHost& host = windows->host();
    // The journey's own tracker for the rest of the run: its views and answers are scripted.
    static std::unique_ptr<JourneyScriptedTracker> scripted;
    scripted = std::make_unique<JourneyScriptedTracker>(host);
    JourneyScriptedTracker* tracker = scripted.get();
    host.bind(tracker, {}, [tracker]() -> std::optional<tolvik::TrackerView> { return tracker->view(); });
    const QString rowLabel = QStringLiteral("Tracking Release notes");
    tray->updateTrackerTray(tolvik::TrackerSummary{tolvik::TrackerDot::tracking, rowLabel, std::nullopt});
    co_await tray->settled();

    // Offscreen there is no system tray, so the item is never shown and has no rows: then the
    // journey takes the row's own action, the host's open.
    if (QAction* row = journeyTrackerTrayRow(rowLabel))
        row->trigger();
    else if (QSystemTrayIcon::isSystemTrayAvailable())
        co_return tourFail(context, journey, journey, QStringLiteral("the tray has no tracker row"));
    else
        tolvik::openTrackerWindow(host);
    auto opened = tourCaptureWhen(context, journey, QStringLiteral("tracker-window-open"),
                                  [] {
                                      tolvik::TrackerScreen* screen = journeyTrackerScreen();
                                      return screen && screen->view() && screen->view()->running;
                                  },
                                  QStringLiteral("the tray's tracker row opened no tracker window with a view"));
    if (!co_await std::move(opened))
        co_return false;
    journeyTrackerGrab(context, QStringLiteral("open"));

    if (!journeyTrackerClick(journeyTrackerShown<QWidget>(journeyTrackerScreen(), QStringLiteral("tracker-button-pause"))))
        co_return tourFail(context, journey, QStringLiteral("tracker-window-open"), QStringLiteral("no Pause on the now card"));
    auto paused = tourCaptureWhen(context, journey, QStringLiteral("tracker-window-paused"),
                                  [] {
                                      tolvik::TrackerScreen* screen = journeyTrackerScreen();
                                      return screen && screen->view() && screen->view()->paused
                                             && journeyTrackerShown<QWidget>(screen, QStringLiteral("tracker-button-turn-on"));
                                  },
                                  QStringLiteral("Pause did not come back as a paused view"));
    if (!co_await std::move(paused))
        co_return false;
    journeyTrackerGrab(context, QStringLiteral("paused"));
    journeyTrackerClick(journeyTrackerShown<QWidget>(journeyTrackerScreen(), QStringLiteral("tracker-button-turn-on")));
    auto resumed = tourCaptureWhen(context, journey, QStringLiteral("tracker-window-resumed"),
                                   [] {
                                       tolvik::TrackerScreen* screen = journeyTrackerScreen();
                                       return screen && screen->view() && screen->view()->running
                                              && journeyTrackerShown<QWidget>(screen, QStringLiteral("tracker-button-pause"));
                                   },
                                   QStringLiteral("Resume did not come back as a running view"));
    if (!co_await std::move(resumed))
        co_return false;

    tolvik::TrackerScreen* screen = journeyTrackerScreen();
    auto* line = journeyTrackerShown<tolvik::TrackedBlockLine>(screen, QStringLiteral("tracker-day-row"));
    if (!line)
        co_return tourFail(context, journey, QStringLiteral("tracker-window-resumed"), QStringLiteral("no row of today"));
    Q_EMIT line->tapped();
    auto rowOpen = tourCaptureWhen(context, journey, QStringLiteral("tracker-window-row-open"),
                                   [] {
                                       tolvik::TrackerScreen* screen = journeyTrackerScreen();
                                       return screen && screen->openRow() == QStringLiteral("tour-block")
                                              && journeyTrackerShown<tolvik::TrackerBlockDetailsView>(screen, QString());
                                   },
                                   QStringLiteral("the row did not open with its details"));
    if (!co_await std::move(rowOpen))
        co_return false;
    journeyTrackerGrab(context, QStringLiteral("row-open"));

    // One app to a task: the picker answers with the release notes, as a user picking it does.
    screen = journeyTrackerScreen();
    screen->setPicker([](QWidget*, tolvik::TaskChoicePickerInput) -> QCoro::Task<std::optional<tolvik::TrackerTaskChoice>> {
        co_return tolvik::TrackerTaskChoice{false, QStringLiteral("demo-task-release")};
    });
    auto* details = journeyTrackerShown<tolvik::TrackerBlockDetailsView>(screen, QString());
    const tolvik::TrackerApp firefox = details->input().entry.apps.back();
    details->input().onMoveApp(firefox);
    QPointer<tolvik::TrackerScreen> watched(screen);
    auto offered = tourCaptureWhen(context, journey, QStringLiteral("tracker-window-moved"),
                                   [watched] {
                                       tolvik::SnackBarHost* snacks = watched ? tolvik::SnackBarHost::forWidget(watched) : nullptr;
                                       return snacks && snacks->currentText() == QStringLiteral("Moved Firefox to Release notes");
                                   },
                                   QStringLiteral("the move offered no Undo"));
    if (!co_await std::move(offered))
        co_return false;
    journeyTrackerGrab(context, QStringLiteral("moved"));
    tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(screen);
    auto* undo = snacks && snacks->currentBar() ? snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"))
                                                : nullptr;
    if (!undo)
        co_return tourFail(context, journey, QStringLiteral("tracker-window-moved"), QStringLiteral("no Undo on the snack bar"));
    undo->click();
    auto undone = tourCaptureWhen(context, journey, QStringLiteral("tracker-window-undone"),
                                  [tracker] { return tracker->heard.contains(QStringLiteral("undo tour-undo")); },
                                  QStringLiteral("Undo did not reach the main window"));
    if (!co_await std::move(undone))
        co_return false;
    if (!tracker->heard.contains(QStringLiteral("move firefox to demo-task-release")))
        co_return tourFail(context, journey, QStringLiteral("tracker-window-undone"),
                           QStringLiteral("the move sent was not Firefox to the release notes: ") + tracker->heard.join(u", "));
    co_return true;
}
