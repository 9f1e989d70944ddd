#include "galleries/tasks/tracker_screen_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "models/time_tracking/tracker_kinds.h"
#include "models/time_tracking/tracker_view.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "screens/time_tracking/tracker_screen.h"
#include "utils/json/json.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

TimeEntry trackerGalleryEntry(const QString& id, Instant start, int minutes, const std::optional<QString>& taskId,
                              const QString& title, const QList<std::pair<QString, int>>& apps)
{
    TimeEntry entry;
    entry.id = id;
    entry.userId = QStringLiteral("u-demo");
    entry.source = QStringLiteral("activity");
    entry.startedAt = start;
    entry.endedAt = start.plusMillis(qint64(minutes) * 60000);
    entry.minutes = minutes;
    entry.running = false;
    entry.clientId = QStringLiteral("c-") + id;
    entry.deviceName = QStringLiteral("this computer");
    if (taskId)
        entry.allocations.push_back(TimeAllocation{*taskId, minutes, std::nullopt, title});
    for (const auto& [name, appMinutes] : apps) {
        TrackerApp app;
        app.appId = QStringLiteral("app.") + name.toLower();
        app.name = name;
        app.minutes = appMinutes;
        entry.apps.push_back(app);
    }
    return entry;
}

TrackerView trackerGalleryView(const QString& look, Instant now)
{
    TrackerView view;
    view.supported = true;
    view.running = look != QLatin1String("paused") && look != QLatin1String("off");
    view.paused = look == QLatin1String("paused");
    view.offline = look == QLatin1String("offline");
    view.unsortedDays = look == QLatin1String("tracking") ? 2 : 0;
    view.now.phase = view.running ? TrackerPhase::tracking : TrackerPhase::idle;
    view.now.title = QStringLiteral("Onboarding flow");
    view.now.meta = QStringLiteral("Figma \u00B7 Onboarding v3");
    view.now.taskId = QStringLiteral("t-onboarding");
    view.now.since = now.plusMillis(-42 * 60000 - 17000);
    view.now.clientId = QStringLiteral("c-now");
    view.now.apps = {TrackerNowApp{QStringLiteral("app.figma"), 31, QStringLiteral("Figma")},
                     TrackerNowApp{QStringLiteral("app.slack"), 8, QStringLiteral("Slack")},
                     TrackerNowApp{QStringLiteral("app.firefox"), 3, QStringLiteral("Firefox")}};
    view.now.reason = QStringLiteral("Matched from the Figma file's name");
    if (look == QLatin1String("tracking")) {
        TrackerDraft first;
        first.taskId = QStringLiteral("d-billing");
        first.title = QStringLiteral("Billing page copy");
        first.minutes = 35;
        first.projectTitle = QStringLiteral("Website");
        TrackerDraft second;
        second.taskId = QStringLiteral("d-review");
        second.title = QStringLiteral("Review release notes");
        second.minutes = 20;
        view.drafts = {first, second};
        view.away = TrackerAwayView{18, QStringLiteral("Onboarding flow")};
        TrackerTimerView timer;
        timer.taskId = QStringLiteral("t-standup");
        timer.title = QStringLiteral("Team stand-up notes");
        timer.since = now.plusMillis(-25 * 60000);
        view.timers = {timer};
        TrackerWatch watch;
        watch.label = QStringLiteral("Slack");
        watch.clientIds = {QStringLiteral("c-now")};
        view.watching = {watch};
    }
    const Instant morning = now.plusMillis(-5 * 3600000LL);
    TrackerDayBlock first;
    first.entry = trackerGalleryEntry(QStringLiteral("e1"), morning, 80, QStringLiteral("t-onboarding"),
                                      QStringLiteral("Onboarding flow"), {{QStringLiteral("Figma"), 65}, {QStringLiteral("Slack"), 15}});
    first.title = QStringLiteral("Onboarding flow");
    first.localTitles = {QStringLiteral("Onboarding v3 \u2013 Figma"), QStringLiteral("#design \u2013 Slack")};
    first.localApps = {{QStringLiteral("Onboarding v3 \u2013 Figma"), QStringLiteral("Figma")},
                       {QStringLiteral("#design \u2013 Slack"), QStringLiteral("Slack")}};
    TrackerDayBlock second;
    second.entry = trackerGalleryEntry(QStringLiteral("e2"), morning.plusMillis(95 * 60000), 25, std::nullopt, QString(),
                                       {{QStringLiteral("Firefox"), 25}});
    second.title = QStringLiteral("Unsorted");
    TrackerDayBlock third;
    third.entry = trackerGalleryEntry(QStringLiteral("e3"), morning.plusMillis(130 * 60000), 50, QStringLiteral("t-api"),
                                      QStringLiteral("API pagination"), {{QStringLiteral("Terminal"), 50}});
    third.title = QStringLiteral("API pagination");
    third.tag = QStringLiteral("Agent");
    if (look == QLatin1String("day_open"))
        third.asksStillRunning = true;
    view.today = {first, second, third};
    view.todayMinutes = 155;
    if (look == QLatin1String("day_open"))
        view.agentAsk = TrackerAgentAskView{QStringLiteral("c-e3"), now.plusMillis(-20 * 60000)};
    return view;
}

class TrackerScreenGalleryPage final : public QWidget
{
public:
    explicit TrackerScreenGalleryPage(const QString& look)
    {
        resize(420, 820);
        _overlays = new OverlayHost(this);
        _snacks = std::make_unique<SnackBarHost>(_overlays);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        TrackerScreenInputs inputs;
        // Every action is answered as done: the gallery shows the screen, not the main window.
        inputs.actions = std::make_shared<TrackerActionsClient>([](Json) -> QCoro::Task<Json> { co_return Json{{"ok", nullptr}}; });
        inputs.onTop = look == QLatin1String("tracking");
        inputs.clock = &_clock;
        inputs.scheduler = &_scheduler;
        auto* screen = new TrackerScreen(std::move(inputs));
        column->addWidget(screen);
        screen->setView(trackerGalleryView(look, _clock.now()));
        if (look == QLatin1String("day_open"))
            screen->setOpenRow(QStringLiteral("e1"));
    }

private:
    TaskGalleryClock _clock;
    TaskGalleryScheduler _scheduler;
    OverlayHost* _overlays = nullptr;
    std::unique_ptr<SnackBarHost> _snacks;
};

} // namespace

std::unique_ptr<QWidget> createTrackerScreenGallery(const QString& look)
{
    return std::make_unique<TrackerScreenGalleryPage>(look);
}

} // namespace tolvik
