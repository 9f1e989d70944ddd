// Linked work: a strategy's page with its linked work beside it, its discussion opened from that
// list as a column item, the list as a sheet on a narrow window, then the tasks panel of the demo
// task's channel.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/chat/room_tasks/room_tasks_panel.h"
#include "screens/goals/goal_page.h"
#include "screens/linked_work/goal_linked_page.h"
#include "screens/linked_work/page_linked_work.h"
#include "screens/work/linked_column_item_view.h"
#include "screens/work/linked_column_page.h"
#include "utils/async/spawn.h"
#include "widgets/panels/panel_route.h"
#include "widgets/work/linked_pane.h"

#include <QTest>

namespace {

const QString kJourneyLinkedStrategy = QStringLiteral("demo-strategy-pricing");
const QString kJourneyLinkedPinned = QStringLiteral("linked-pinned");

// These views have no meta-object of their own: findChildren would match any widget.
template<typename View>
QList<View*> journeyLinkedViews(QWidget* root)
{
    QList<View*> views;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<View*>(widget))
            views.append(view);
    return views;
}

tolvik::GoalLinkedPage* journeyLinkedPage(QWidget* window)
{
    for (tolvik::GoalLinkedPage* page : journeyLinkedViews<tolvik::GoalLinkedPage>(window))
        if (page->isVisible() && page->goalPage()->goalId() == kJourneyLinkedStrategy)
            return page;
    return nullptr;
}

QWidget* journeyLinkedRow(tolvik::GoalLinkedPage* page, const QString& key)
{
    if (!page || !page->columnPage()->column())
        return nullptr;
    for (QWidget* row : page->columnPage()->column()->findChildren<QWidget*>(key))
        if (row->isVisible())
            return row;
    return nullptr;
}

QCoro::Task<bool> journeyLinkedRoomTasks(TourContext& context, QPointer<QWidget> window)
{
    const std::optional<TourRoom> found = tourDemoRoom(context, QStringLiteral("linked-work"), QStringLiteral("Ship the release"));
    if (!found)
        co_return false;
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    std::optional<tolvik::ChatRoom> room;
    if (state)
        for (const tolvik::ChatRoom& held : state->read(tolvik::allRoomsProvider).state())
            if (held.id == found->id)
                room = held;
    if (!room || !window)
        co_return tourFail(context, QStringLiteral("linked-work"), QStringLiteral("room-tasks"),
                           QStringLiteral("the task's channel is not in the rooms list"));
    tolvik::spawn(tolvik::showRoomTasksPanel(window, *state, *room), "tour: the room tasks panel");
    tourPrint(QStringLiteral("   opened the tasks of ") + found->id);
    auto shown = tourCaptureWhen(
        context, QStringLiteral("linked-work"), QStringLiteral("room-tasks"),
        [window] {
            if (!window)
                return false;
            for (tolvik::RoomTasksPanel* panel : journeyLinkedViews<tolvik::RoomTasksPanel>(window))
                if (panel->isVisible() && panel->cardOf(QStringLiteral("demo-task-release")))
                    return true;
            return false;
        },
        QStringLiteral("the channel's tasks did not show"));
    const bool ok = co_await std::move(shown);
    if (window)
        for (tolvik::PanelRoute* route : window->findChildren<tolvik::PanelRoute*>())
            route->dismiss();
    co_return ok;
}

} // namespace

QCoro::Task<bool> journeyLinkedWork(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, QStringLiteral("linked-work"), QStringLiteral("linked-column"),
                           QStringLiteral("no main window"));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (state && !context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    const QString location = QStringLiteral("/goals/") + kJourneyLinkedStrategy;
    tourPrint(QStringLiteral("   opened ") + location + QLatin1Char(' ') + tourOpen(*root, location));
    tourRestPointer();
    // The column opens by itself on a roomy page; otherwise the header's toggle opens it.
    auto ready = tourCaptureWhen(
        context, QStringLiteral("linked-work"), QStringLiteral("linked-column"),
        [window] {
            tolvik::GoalLinkedPage* page = window ? journeyLinkedPage(window) : nullptr;
            if (!page || page->goalPage()->shownBody() != page->goalPage()->pageBody())
                return false;
            if (!page->columnPage()->columnLayout().inlineColumn && page->controller()->visible() != true)
                page->controller()->show();
            return journeyLinkedRow(page, kJourneyLinkedPinned) != nullptr;
        },
        QStringLiteral("the strategy's linked work did not show its discussion"));
    if (!co_await std::move(ready))
        co_return false;

    if (QWidget* row = journeyLinkedRow(journeyLinkedPage(window), kJourneyLinkedPinned))
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    tourPrint(QStringLiteral("   opened the discussion in the column"));
    auto item = tourCaptureWhen(
        context, QStringLiteral("linked-work"), QStringLiteral("linked-item"),
        [window] {
            tolvik::GoalLinkedPage* page = window ? journeyLinkedPage(window) : nullptr;
            tolvik::LinkedColumnItemView* view = page ? page->columnPage()->itemView() : nullptr;
            return view && view->isVisible() && view->item().room
                && view->findChild<QWidget*>(QStringLiteral("linked-column-thread-") + view->item().room->id);
        },
        QStringLiteral("the discussion did not open in the column"));
    if (!co_await std::move(item))
        co_return false;
    if (tolvik::GoalLinkedPage* page = journeyLinkedPage(window))
        page->controller()->back();

    // On a narrow window the same linked work is offered as a sheet from the header's toggle.
    const QSize wide = window->size();
    window->resize(600, wide.height());
    auto narrowed = tourWaitUntil(
        [window] {
            tolvik::GoalLinkedPage* page = window ? journeyLinkedPage(window) : nullptr;
            return page && !page->columnPage()->columnLayout().inlineColumn && page->toggle();
        },
        kTourShowCapMs);
    if (!co_await std::move(narrowed)) {
        window->resize(wide);
        co_return tourFail(context, QStringLiteral("linked-work"), QStringLiteral("linked-sheet"),
                           QStringLiteral("the narrow goal page offered no linked-work toggle"));
    }
    if (tolvik::GoalLinkedPage* page = journeyLinkedPage(window))
        QTest::mouseClick(page->toggle(), Qt::LeftButton, {}, page->toggle()->rect().center());
    auto sheet = tourCaptureWhen(
        context, QStringLiteral("linked-work"), QStringLiteral("linked-sheet"),
        [window] {
            tolvik::GoalLinkedPage* page = window ? journeyLinkedPage(window) : nullptr;
            tolvik::PanelRoute* shown = page ? page->columnPage()->sheet() : nullptr;
            if (!shown || !shown->isVisible())
                return false;
            for (QWidget* row : shown->findChildren<QWidget*>(kJourneyLinkedPinned))
                if (row->isVisible())
                    return true;
            return false;
        },
        QStringLiteral("the toggle did not open the linked-work sheet"));
    const bool sheetShown = co_await std::move(sheet);
    if (tolvik::GoalLinkedPage* page = window ? journeyLinkedPage(window) : nullptr; page && page->columnPage()->sheet())
        page->columnPage()->sheet()->dismiss();
    if (window)
        window->resize(wide);
    if (!sheetShown)
        co_return false;

    auto tasks = journeyLinkedRoomTasks(context, window);
    co_return co_await std::move(tasks);
}
