#include "galleries/agents/tracker_window_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "screens/time_tracking/tracker_screen.h"
#include "screens/time_tracking/tracker_view_summary.h"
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
        auto* summary = new TrackerViewSummary();
        auto* screen = new TrackerScreen(TrackerScreenChannel{}, summary, this);
        column->addWidget(screen);
        if (look == QLatin1String("tracking")) {
            const TrackerView view = trackerWindowGalleryView(Instant::fromSeconds(1765800000));
            summary->setView(view, true);
            screen->setView(view.toJson());
        }
    }
};

} // namespace

std::unique_ptr<QWidget> createTrackerWindowGallery(const QString& look)
{
    return std::make_unique<TrackerWindowGalleryPage>(look);
}

} // namespace tolvik
