#include "galleries/agents/tracker_window_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "screens/time_tracking/tracker_screen.h"
#include "galleries/tasks/task_gallery_store.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "utils/json/json.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

TrackerView trackerWindowGalleryView(Instant now)
{
    TrackerView view;
    view.supported = true;
    view.running = true;
    view.now.phase = TrackerPhase::tracking;
    view.now.title = QStringLiteral("Onboarding flow");
    view.now.meta = QStringLiteral("In progress \u00b7 Draft");
    view.now.front = QStringLiteral("Figma \u00b7 figma.com");
    view.now.since = now.plusMicros(-47LL * 60 * 1000000);
    view.todayMinutes = 222;
    for (const char* title : {"Onboarding flow", "Unsorted", "Release notes <draft>"}) {
        TrackerDayBlock block;
        block.entry.id = QString::fromLatin1(title);
        block.entry.startedAt = now;
        block.title = QString::fromUtf8(title);
        view.today.push_back(block);
    }
    view.today[0].tag = QStringLiteral("Draft");
    TrackerWatch watch;
    watch.kind = TrackerWatchKind::judging;
    watch.label = QStringLiteral("Slack");
    view.watching = {watch};
    return view;
}

class TrackerWindowGalleryPage final : public QWidget
{
public:
    explicit TrackerWindowGalleryPage(const QString& look)
    {
        resize(420, 680);
        setAutoFillBackground(true);
        setPalette(ThemeController::paletteFor(currentTokens()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        TrackerScreenInputs inputs;
        // Every action is answered as done: the gallery shows the window, not the main window.
        inputs.actions = std::make_shared<TrackerActionsClient>([](Json) -> QCoro::Task<Json> { co_return Json{{"ok", nullptr}}; });
        inputs.clock = &_clock;
        inputs.scheduler = &_scheduler;
        inputs.onTop = true;
        auto* screen = new TrackerScreen(std::move(inputs), this);
        column->addWidget(screen);
        if (look == QLatin1String("tracking"))
            screen->setView(trackerWindowGalleryView(_clock.now()));
    }

private:
    TaskGalleryClock _clock;
    TaskGalleryScheduler _scheduler;
};

} // namespace

std::unique_ptr<QWidget> createTrackerWindowGallery(const QString& look)
{
    return std::make_unique<TrackerWindowGalleryPage>(look);
}

} // namespace tolvik
