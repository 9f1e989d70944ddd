// A tracked block's details over the main window: an unsorted block from another computer shows its
// apps with the device line; "Choose task" opens the change-task picker over the demo tasks, and
// dismissing it leaves the sheet open and idle; closing the sheet ends it.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/state/state_container.h"
#include "screens/time_tracking/tracker_block_sheet.h"
#include "utils/async/spawn.h"
#include "providers/state/window_owners.h"
#include "utils/time/clock.h"
#include "utils/time/monday.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QTest>

#include <memory>

namespace {

tolvik::TrackerBlockDetails* journeyTrackerBlockSheet(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::TrackerBlockDetails* sheet : window->findChildren<tolvik::TrackerBlockDetails*>())
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

tolvik::TimeEntry journeyTrackerBlockEntry(tolvik::Instant now)
{
    tolvik::TimeEntry entry;
    entry.id = QStringLiteral("tour-tracked-block");
    entry.source = QStringLiteral("activity");
    entry.startedAt = now.plusMicros(-qint64(50) * 60 * 1000000);
    entry.endedAt = now.plusMicros(-qint64(10) * 60 * 1000000);
    entry.running = false;
    entry.minutes = 40;
    entry.deviceName = QStringLiteral("Studio desktop");
    entry.match = tolvik::TrackerMatch{};
    entry.match->suggestions = {{QStringLiteral("demo-task-release"), QStringLiteral("Its notes were open")}};
    for (const auto& [id, name, minutes] : {std::tuple{"code", "Visual Studio Code", 28}, std::tuple{"firefox", "Firefox", 12}}) {
        tolvik::TrackerApp app;
        app.appId = QString::fromUtf8(id);
        app.name = QString::fromUtf8(name);
        app.minutes = minutes;
        entry.apps.push_back(app);
    }
    return entry;
}

} // namespace

QCoro::Task<bool> journeyTrackerBlock(TourContext& context)
{
    const QString journey = QStringLiteral("tracker-block");
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));

    auto closed = std::make_shared<bool>(false);
    const tolvik::TimeEntry entry = journeyTrackerBlockEntry(tolvik::windowClock(*state).now());
    tolvik::spawn([](QPointer<QWidget> window, tolvik::StateContainer* state, tolvik::TimeEntry entry,
                     std::shared_ptr<bool> closed) -> QCoro::Task<void> {
        if (window)
            co_await tolvik::showTrackerBlockSheet(window, *state, {}, std::nullopt, entry, {},
                                                   QStringLiteral("Unsorted \u00B7 40m"), tolvik::mondayOf(entry.startedAt));
        *closed = true;
    }(window, state, entry, closed),
                  "tracker block journey");

    auto shown = tourCaptureWhen(context, journey, QStringLiteral("tracker-block-sheet"),
                                 [window] { return journeyTrackerBlockSheet(window) != nullptr; },
                                 QStringLiteral("the block's details did not open"));
    if (!co_await std::move(shown))
        co_return false;
    auto* choose = journeyTrackerBlockSheet(window)->findChild<tolvik::AppButton*>(QStringLiteral("tracker-action-change"));
    if (!choose || !choose->isVisible())
        co_return tourFail(context, journey, QStringLiteral("tracker-block-sheet"), QStringLiteral("no Choose task"));
    QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());
    // The sheet's own route and the picker's over it.
    auto picker = tourCaptureWhen(context, journey, QStringLiteral("tracker-block-picker"),
                                  [window] { return tolvik::PanelRoute::openRoutes(window).size() > 1; },
                                  QStringLiteral("Choose task opened no picker"));
    if (!co_await std::move(picker))
        co_return false;
    tolvik::PanelRoute::openRoutes(window).last()->dismiss();
    auto idle = tourCaptureWhen(context, journey, QStringLiteral("tracker-block-idle"),
                                [window] {
                                    tolvik::TrackerBlockDetails* sheet = journeyTrackerBlockSheet(window);
                                    return sheet && !sheet->busy();
                                },
                                QStringLiteral("dismissing the picker did not leave the sheet open and idle"));
    if (!co_await std::move(idle))
        co_return false;
    if (tolvik::PanelRoute* route = tolvik::PanelRoute::of(journeyTrackerBlockSheet(window)))
        route->dismiss();
    auto gone = tourCaptureWhen(context, journey, QStringLiteral("tracker-block-closed"), [closed] { return *closed; },
                                QStringLiteral("the sheet did not close"));
    co_return co_await std::move(gone);
}
