// Tracked work keeps its task end to end: with tracking on, a person works in a terminal, a
// browser and then an editor whose window names a demo task for over a minute; the tracker's
// upload puts the editor's block on that task, the stand-in stores it with its task and apps, the
// tracker window lists it under the task and the calendar's tracked layer shows it there. Back in
// the browser, the tracker asks where it goes with the editor's activity among the open ones.
#include "tracker_journey_kit.h"

#include "app_bootstrap/window/tracker_windows.h"
#include "platform/host_channels.h"
#include "providers/calendar/calendar_notifier.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "screens/time_tracking/tracker_screen.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "store.h"
#include "utils/async/spawn.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

void journeyTrackerBlocksSignal(const tolvik::Json& signal)
{
    tolvik::spawn(tolvik::HostChannels::instance().callApp(QString::fromLatin1(tolvik::TrackerNative::kChannel),
                                                           QStringLiteral("signal"), signal),
                  "tracker-blocks journey: a host signal");
}

void journeyTrackerBlocksFront(const char* app, const char* name, const QString& title)
{
    journeyTrackerBlocksSignal(tolvik::Json{{"type", "app"}, {"id", app}, {"name", name}});
    journeyTrackerBlocksSignal(tolvik::Json{{"type", "title"}, {"id", app}, {"title", title.toStdString()}});
}

tolvik::TrackerScreen* journeyTrackerBlocksScreen()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* screen = top->findChild<tolvik::TrackerScreen*>())
                return screen;
    return nullptr;
}

// The newest uploaded block on a task with the editor among its apps: its client id and task.
std::optional<std::pair<QString, QString>> journeyTrackerBlocksPosted(TourContext& context)
{
    if (!context.backend)
        return std::nullopt;
    const QList<tolvik::devbackend::HttpRequest> posts =
        context.backend->requestsTo(QStringLiteral("/api/v1/time-entries/activity"), "POST");
    for (auto post = posts.crbegin(); post != posts.crend(); ++post) {
        const tolvik::Json body = tolvik::Json::parse(post->body.toStdString(), nullptr, false);
        for (const tolvik::Json& block : body.value("blocks", tolvik::Json::array())) {
            if (!block.is_object() || !block.value("task_id", tolvik::Json()).is_string())
                continue;
            for (const tolvik::Json& app : block.value("apps", tolvik::Json::array()))
                if (app.is_object() && app.value("app_id", std::string()) == "com.microsoft.VSCode")
                    return std::pair{QString::fromStdString(block["client_id"].get<std::string>()),
                                     QString::fromStdString(block["task_id"].get<std::string>())};
        }
    }
    return std::nullopt;
}

// A match question that carried the open activities, one of them on a task.
bool journeyTrackerBlocksAskedWithActivities(TourContext& context)
{
    if (!context.backend)
        return false;
    for (const tolvik::devbackend::HttpRequest& ask : context.backend->requestsTo(QStringLiteral("/api/v1/time-entries/match"), "POST")) {
        const tolvik::Json body = tolvik::Json::parse(ask.body.toStdString(), nullptr, false);
        for (const tolvik::Json& activity : body.is_object() ? body.value("activities", tolvik::Json::array()) : tolvik::Json::array())
            if (activity.is_object() && activity.value("task_id", tolvik::Json()).is_string())
                return true;
    }
    return false;
}

} // namespace

QCoro::Task<bool> journeyTrackerBlocks(TourContext& context)
{
    const QString journey = QStringLiteral("tracker-blocks");
    auto on = trackerJourneyTrackingOn(context, journey);
    if (!co_await std::move(on))
        co_return false;
    auto* state = context.application->findChild<tolvik::StateContainer*>();

    // A terminal, a browser, then the editor on the release notes, as the desktop reports them.
    journeyTrackerBlocksFront("org.gnome.Terminal", "Terminal", QStringLiteral("~/src/app"));
    co_await tourWaitUntil([] { return false; }, 3000);
    journeyTrackerBlocksFront("org.mozilla.firefox", "Firefox", QStringLiteral("Qt docs — Mozilla Firefox"));
    co_await tourWaitUntil([] { return false; }, 3000);
    journeyTrackerBlocksFront("com.microsoft.VSCode", "Visual Studio Code", QStringLiteral("notes.md — Ship the release"));
    // Still at it: the title moves as the file is saved, so the person reads as active.
    auto working = std::make_shared<QTimer>();
    auto turn = std::make_shared<int>(0);
    QObject::connect(working.get(), &QTimer::timeout, working.get(), [turn] {
        journeyTrackerBlocksSignal(tolvik::Json{{"type", "title"}, {"id", "com.microsoft.VSCode"},
                                                {"title", QStringLiteral("notes.md%1 — Ship the release")
                                                              .arg(++*turn % 2 ? QStringLiteral(" ●") : QString())
                                                              .toStdString()}});
    });
    working->start(5000);
    tourPrint(QStringLiteral("   working in the editor until the tracker puts its block on a task"));
    auto placed = tourWaitUntil(
        [&context] {
            tolvik::DesktopTrackerNotifier* tracker = trackerJourneyTracker(context);
            return tracker && tracker->state().now.block && tracker->state().now.block->taskId;
        },
        150000);
    const bool editorPlaced = co_await std::move(placed);
    working->stop();
    if (!editorPlaced)
        co_return tourFail(context, journey, journey + QStringLiteral("-placed"),
                           QStringLiteral("the tracker never put the editor's block on a task"));

    // Then back to the browser, reading on (its unread count moves): once it settles, the tracker
    // asks where it goes with the editor's activity among the open ones.
    journeyTrackerBlocksFront("org.mozilla.firefox", "Firefox", QStringLiteral("Qt docs — Mozilla Firefox"));
    auto reading = std::make_shared<QTimer>();
    QObject::connect(reading.get(), &QTimer::timeout, reading.get(), [turn] {
        journeyTrackerBlocksSignal(tolvik::Json{{"type", "title"}, {"id", "org.mozilla.firefox"},
                                                {"title", QStringLiteral("%1Qt docs — Mozilla Firefox")
                                                              .arg(++*turn % 2 ? QStringLiteral("(1) ") : QString())
                                                              .toStdString()}});
    });
    reading->start(5000);
    auto posted = tourWaitUntil([&context] { return journeyTrackerBlocksPosted(context).has_value(); }, 150000);
    if (!co_await std::move(posted))
        co_return tourFail(context, journey, journey + QStringLiteral("-posted"),
                           QStringLiteral("no upload put the editor's block on a task"));
    const std::pair<QString, QString> block = *journeyTrackerBlocksPosted(context);
    const QString clientId = block.first;
    const QString taskId = block.second;
    tourPrint(QStringLiteral("   the block %1 went up on %2").arg(clientId, taskId));

    // The stand-in keeps it on that task, with its apps.
    std::optional<tolvik::Json> stored;
    for (const tolvik::Json& entry : context.backend->store().timeEntriesOf(context.backend->store().userByEmail(context.email)->id))
        if (entry.value("client_id", std::string()) == clientId.toStdString())
            stored = entry;
    const bool onTask = stored && stored->value("allocations", tolvik::Json::array()).size() == 1
                        && (*stored)["allocations"][0].value("task_id", std::string()) == taskId.toStdString();
    bool withApps = false;
    if (stored)
        for (const tolvik::Json& app : stored->value("apps", tolvik::Json::array()))
            withApps = withApps || app.value("app_id", std::string()) == "com.microsoft.VSCode";
    if (!onTask || !withApps)
        co_return tourFail(context, journey, journey + QStringLiteral("-stored"),
                           QStringLiteral("the stand-in did not keep the block on its task with its apps: ")
                               + (stored ? QString::fromStdString(stored->dump()) : QStringLiteral("none")));
    const QString entryId = QString::fromStdString(stored->value("id", std::string()));

    // The tracker window lists it under its task.
    tolvik::TrackerWindows* windows = context.application->trackerWindows();
    if (!windows)
        co_return tourFail(context, journey, journey, QStringLiteral("no tracker window host"));
    tolvik::openTrackerWindow(windows->host());
    auto listed = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-window"),
        [entryId, taskId] {
            tolvik::TrackerScreen* screen = journeyTrackerBlocksScreen();
            if (!screen || !screen->view())
                return false;
            for (const tolvik::TrackerDayBlock& day : screen->view()->today) {
                const bool mine = day.entry.id == entryId
                                  || std::any_of(day.run.begin(), day.run.end(), [&](const tolvik::TimeEntry& e) { return e.id == entryId; });
                if (mine && !day.entry.allocations.empty() && day.entry.allocations.front().taskId == taskId)
                    return true;
            }
            return false;
        },
        QStringLiteral("the tracker window does not list the block under its task"));
    if (!co_await std::move(listed))
        co_return false;

    // The calendar's tracked layer shows it on the task.
    tolvik::TolvikApp* root = tourRootView(context);
    if (root)
        tourPrint(QStringLiteral("   opened /calendar ") + tourOpen(*root, QStringLiteral("/calendar")));
    auto layered = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-calendar"),
        [state, entryId, taskId] {
            for (const tolvik::CalendarRangeState& range : state->read(tolvik::calendarProvider).state().ranges)
                for (const tolvik::CalendarItem& item : range.items)
                    if (const auto* tracked = std::get_if<tolvik::CalendarTrackedItem>(&item);
                        tracked && tracked->id == entryId && tracked->task && tracked->task->id == taskId)
                        return true;
            return false;
        },
        QStringLiteral("the calendar's tracked layer does not show the block on its task"));
    if (!co_await std::move(layered))
        co_return false;

    auto asked = tourWaitUntil([&context] { return journeyTrackerBlocksAskedWithActivities(context); }, 120000);
    const bool withActivities = co_await std::move(asked);
    reading->stop();
    if (!withActivities)
        co_return tourFail(context, journey, journey + QStringLiteral("-activities"),
                           QStringLiteral("the browser was never asked about with the open activities"));
    tourPrint(QStringLiteral("   the browser was asked about with the editor's activity among the open ones"));
    co_return true;
}
