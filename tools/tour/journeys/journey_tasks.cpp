// The task workspace as a user meets it: "/tasks" from the rail, the demo task opened from the
// list with its linked column (a subtask opened there and promoted to the page; where the window leaves the column no room, the subtask as its own page), its conversations and its invite dialog, the full-width list again with the list view's key, the board with the board's key, and
// the pipeline board's address leading back to Tasks on the stable channel, and the trash.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/layout/breakpoints.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_navigator_rows.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_suggestions_provider.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/tasks/editor/sections/task_overview_section.h"
#include "widgets/tasks/editor/task_overview.h"
#include "screens/stages/stage_board_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/editor/task_linked_page.h"
#include "screens/work/linked_column_item_view.h"
#include "screens/work/linked_column_page.h"
#include "screens/work/hosted_primary.h"
#include "providers/linked_work/linked_column_controller.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "screens/history/task_history_panel.h"
#include "screens/tasks/editor/task_invite_user_modal.h"
#include "screens/tasks/task_kanban_view.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_navigator_sidebar.h"
#include "screens/tasks/tasks_shell.h"
#include "screens/tasks/tasks_trash_view.h"
#include "widgets/common/keyed_list.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/tasks/board/task_card.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/sections/task_suggestion_list.h"
#include "widgets/tasks/sections/task_threads_section.h"
#include "widgets/tasks/row/task_row.h"

#include <QScrollArea>
#include <QTest>

namespace {

const QString kJourneyTasksDemoTask = QStringLiteral("demo-task-release");
const QString kJourneyTasksSubtask = QStringLiteral("demo-task-checklist");

// The task's shown row: in the full-width list, else in the navigator beside a page.
QWidget* journeyTasksRowOf(QWidget* window, const QString& taskId)
{
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId)
            return row;
    // The navigator has no meta-object of its own, so it is found by its C++ type.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        auto* navigator = dynamic_cast<tolvik::TaskNavigatorSidebar*>(widget);
        if (!navigator || !navigator->isVisible())
            continue;
        for (const tolvik::TaskNavigatorRow& row : navigator->rows().rows)
            if (row.kind == tolvik::TaskNavigatorRowKind::task && row.task->id == taskId)
                if (QWidget* cell = navigator->list()->rowForKey(row.key); cell && cell->isVisible()) {
                    // The cell holds the row that takes the click.
                    auto* tree = cell->findChild<tolvik::EntityTreeRow*>();
                    return tree ? static_cast<QWidget*>(tree) : cell;
                }
    }
    return nullptr;
}

tolvik::TasksShell* journeyTasksShell(QWidget* window)
{
    for (tolvik::TasksShell* shell : window->findChildren<tolvik::TasksShell*>())
        if (shell->isVisible())
            return shell;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyTasks(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, QStringLiteral("tasks"), QStringLiteral("tasks"), QStringLiteral("no main window"));
    // Written for the stable channel: on alpha the release task opens on its agent's draft.
    auto stable = tourUseChannel(context, QStringLiteral("production"));
    if (!co_await std::move(stable))
        co_return tourFail(context, QStringLiteral("tasks"), QStringLiteral("tasks"), QStringLiteral("the channel did not change"));
    if (tourLocation().startsWith(QStringLiteral("/tasks"))) {
        // Start elsewhere, so the rail is what brings the workspace.
        root->enterLocation(QStringLiteral("/chats"), QStringLiteral("chats"));
        auto away = tourSettle(context);
        co_await std::move(away);
    }
    // The demo task lives in the demo workspace; earlier steps may have left another one active.
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (state && !context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    auto drawn = tourWaitUntil([window] { return window && journeyTasksShell(window); }, 10000);
    co_await std::move(drawn);
    auto firstSettle = tourSettle(context);
    co_await std::move(firstSettle);
    // The demo task is the user's own but nobody's assignment: a narrowed view shows everything with "All".
    if (!journeyTasksRowOf(window, kJourneyTasksDemoTask)) {
        for (tolvik::TaskLensPills* pills : window->findChildren<tolvik::TaskLensPills*>())
            if (pills->isVisible() && pills->activePill() != tolvik::TaskLensPill::all) {
                tourPrint(QStringLiteral("   chose the All pill"));
                pills->choose(tolvik::TaskLensPill::all);
                break;
            }
    }
    const QString journey = QStringLiteral("tasks");
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("tasks"),
        [window] { return window && journeyTasksShell(window) && journeyTasksRowOf(window, kJourneyTasksDemoTask); },
        QStringLiteral("the list shows no demo task"));
    if (!co_await std::move(listed))
        co_return false;

    QWidget* row = journeyTasksRowOf(window, kJourneyTasksDemoTask);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    const QString taskLocation = QStringLiteral("/tasks/") + kJourneyTasksDemoTask;
    const auto pageShown = [window, taskLocation] {
        if (!window || tourLocation() != taskLocation)
            return false;
        for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
            if (page->isVisible() && page->titleField() && page->titleField()->isVisible())
                return true;
        return false;
    };
    auto opened = tourCaptureWhen(context, journey, QStringLiteral("tasks-task"), pageShown,
                                  QStringLiteral("the task page did not show"));
    if (!co_await std::move(opened))
        co_return false;

    // Beside the page its linked column holds the task's sections; a subtask opened from there
    // opens in the column, over the sections, and back returns to them.
    const auto linkedPage = [window]() -> tolvik::TaskLinkedPage* {
        if (!window)
            return nullptr;
        // The page has no meta-object of its own, so findChildren cannot pick it out.
        for (QWidget* child : window->findChildren<QWidget*>())
            if (auto* page = dynamic_cast<tolvik::TaskLinkedPage*>(child);
                page && page->isVisible() && page->taskId() == kJourneyTasksDemoTask)
                return page;
        return nullptr;
    };
    // Where the page has no room for the column beside it (a narrower window), the sections stay
    // under the body and a subtask opens as a page of its own.
    const bool docked = linkedPage() && linkedPage()->columnPage()->columnState().inlineColumn;
    if (tolvik::TaskLinkedPage* page = linkedPage()) {
        // Under a stage pipeline a row's key is the stage's followed by the row's.
        const QString rowKey = QStringLiteral("subtask-row-") + kJourneyTasksSubtask;
        for (tolvik::TaskSubtasksSection* section : page->findChildren<tolvik::TaskSubtasksSection*>())
            if (section->isVisible())
                for (const QString& key : section->keys())
                    if (key == rowKey || key.endsWith(QLatin1Char('/') + rowKey))
                        section->openRow(key);
    }
    if (!docked) {
        const QString subtaskLocation = QStringLiteral("/tasks/") + kJourneyTasksSubtask;
        const auto subtaskPage = [window, subtaskLocation] {
            if (!window || tourLocation() != subtaskLocation)
                return false;
            for (tolvik::TaskEditor* editor : window->findChildren<tolvik::TaskEditor*>())
                if (editor->isVisible() && editor->taskId() == kJourneyTasksSubtask && editor->titleField()
                    && editor->titleField()->isVisible())
                    return true;
            return false;
        };
        auto subtask = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-subtask"), subtaskPage,
                                       QStringLiteral("the subtask did not open as its page"));
        if (!co_await std::move(subtask))
            co_return false;
        tourOpen(*root, taskLocation);
        auto back = tourWaitUntil([pageShown, linkedPage] { return pageShown() && linkedPage(); }, 10000);
        if (!co_await std::move(back))
            co_return tourFail(context, journey, QStringLiteral("tasks-task-subtask"),
                               QStringLiteral("the task did not show again after its subtask"));
    } else {
        const auto subtaskShown = [linkedPage] {
            tolvik::TaskLinkedPage* page = linkedPage();
            tolvik::LinkedColumnItemView* view = page ? page->columnPage()->itemView() : nullptr;
            if (!view || !view->isVisible() || view->item().id != kJourneyTasksSubtask)
                return false;
            for (tolvik::TaskEditor* editor : view->findChildren<tolvik::TaskEditor*>())
                if (editor->isVisible() && editor->titleField() && editor->titleField()->isVisible())
                    return true;
            return false;
        };
        auto subtask = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-subtask"), subtaskShown,
                                       QStringLiteral("the subtask did not open in the linked column"));
        if (!co_await std::move(subtask))
            co_return false;

        // "Open full page" on a desktop width promotes the subtask in place of the task's page; leaving
        // it brings the task back with the subtask still open in its column.
        tolvik::TaskLinkedPage* before = linkedPage();
        QPointer<tolvik::HostedPrimary> host = before ? tolvik::HostedPrimary::maybeOf(before) : nullptr;
        if (!host || !before->columnPage()->itemView())
            co_return tourFail(context, journey, QStringLiteral("tasks-task-promoted"),
                               QStringLiteral("the task page is not hosted"));
        before->columnPage()->itemView()->openFull();
        const auto promotedShown = [host] {
            if (!host || host->depth() != 1 || !host->hostedView() || !host->hostedView()->isVisible())
                return false;
            for (tolvik::TaskEditor* editor : host->hostedView()->findChildren<tolvik::TaskEditor*>())
                if (editor->isVisible() && editor->taskId() == kJourneyTasksSubtask)
                    return true;
            return false;
        };
        auto promoted = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-promoted"), promotedShown,
                                        QStringLiteral("the subtask was not promoted to the page"));
        if (!co_await std::move(promoted))
            co_return false;
        if (host)
            host->leave();
        auto returned = tourWaitUntil([linkedPage] { return linkedPage() != nullptr; }, kTourShowCapMs);
        if (!co_await std::move(returned))
            co_return tourFail(context, journey, QStringLiteral("tasks-task-promoted"),
                               QStringLiteral("leaving the promoted subtask did not bring the task back"));
        if (tolvik::TaskLinkedPage* page = linkedPage())
            page->controller()->back();
        auto sectionsBack = tourWaitUntil(
            [linkedPage] {
                tolvik::TaskLinkedPage* page = linkedPage();
                return page && !(page->columnPage()->itemView() && page->columnPage()->itemView()->isVisible());
            },
            kTourShowCapMs);
        if (!co_await std::move(sectionsBack))
            co_return tourFail(context, journey, QStringLiteral("tasks-task-subtask"),
                               QStringLiteral("back did not return the column to the task's sections"));

    }

    // The overview under the title: where the task stands and what comes next.
    const auto overviewShown = [window] {
        if (!window)
            return false;
        for (tolvik::TaskOverviewSection* overview : window->findChildren<tolvik::TaskOverviewSection*>())
            if (overview->isVisible() && !overview->overview()->plan().latestUpdate.isEmpty())
                return true;
        return false;
    };
    auto overviewed = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-overview"), overviewShown,
                                      QStringLiteral("the task overview did not show"));
    if (!co_await std::move(overviewed))
        co_return false;

    // The task's version history beside the page, loaded from the stand-in, then closed again.
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible())
            page->setHistoryOpen(true);
    const auto historyShown = [window] {
        if (!window)
            return false;
        for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
            if (page->isVisible() && page->historyPanel() && page->historyPanel()->isVisible()
                && !page->historyPanel()->history()->loading())
                return true;
        return false;
    };
    auto historied = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-history"), historyShown,
                                     QStringLiteral("the task's version history did not show"));
    if (!co_await std::move(historied))
        co_return false;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        page->setHistoryOpen(false);

    // "Enrich task": the stand-in's suggested subtasks under the task's subtasks, scrolled into view.
    if (state) {
        QCoro::Task<bool> enriching = state->read(tolvik::taskSuggestionsProvider).enrich(kJourneyTasksDemoTask);
        try {
            co_await std::move(enriching);
        } catch (const std::exception& failure) {
            co_return tourFail(context, journey, QStringLiteral("tasks-task-suggested"), QString::fromUtf8(failure.what()));
        }
    }
    const auto suggestedShown = [window] {
        if (!window)
            return false;
        for (tolvik::TaskSuggestionList* list : window->findChildren<tolvik::TaskSuggestionList*>()) {
            if (!list->isVisible() || list->suggestions().isEmpty())
                continue;
            for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
                if (page->isVisible() && page->scrollArea())
                    page->scrollArea()->ensureWidgetVisible(list, 0, 24);
            return true;
        }
        return false;
    };
    auto suggested = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-suggested"), suggestedShown,
                                     QStringLiteral("the suggestions did not show"));
    if (!co_await std::move(suggested))
        co_return false;

    // The task's conversations, scrolled into view.
    const auto threadsShown = [window] {
        if (!window)
            return false;
        for (tolvik::TaskThreadsSection* threads : window->findChildren<tolvik::TaskThreadsSection*>()) {
            if (!threads->isVisible())
                continue;
            for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
                if (page->isVisible() && page->scrollArea())
                    page->scrollArea()->ensureWidgetVisible(threads, 0, 24);
            return true;
        }
        return false;
    };
    auto threaded = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-threads"), threadsShown,
                                    QStringLiteral("the task's threads did not show"));
    if (!co_await std::move(threaded))
        co_return false;

    // The invite dialog as "Add teammate" opens it (the demo task has no assignees, so the user may
    // put people on it), then closed again.
    if (state) {
        const std::optional<tolvik::Task> demo = state->read(tolvik::taskProvider).state().taskById(kJourneyTasksDemoTask);
        if (demo)
            tolvik::TaskInviteUserModal::open(window, *state, *demo);
    }
    const auto inviteShown = [window] {
        if (!window)
            return false;
        for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
            if (auto* modal = route->findChild<tolvik::TaskInviteUserModal*>(); modal && !modal->isLoading())
                return true;
        return false;
    };
    auto invited = tourCaptureWhen(context, journey, QStringLiteral("tasks-task-invite"), inviteShown,
                                   QStringLiteral("the invite dialog did not show"));
    if (!co_await std::move(invited))
        co_return false;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    auto closed = tourWaitUntil([window] { return window && tolvik::PanelRoute::openRoutes(window).isEmpty(); }, kTourShowCapMs);
    co_await std::move(closed);

    // "1": the list view, which leaves the task's page for the full-width list (on a phone-wide
    // window the list is the page itself).
    tolvik::TasksShell* shell = journeyTasksShell(window);
    if (!shell)
        co_return tourFail(context, journey, QStringLiteral("tasks-back"), QStringLiteral("no shell"));
    window->activateWindow();
    shell->layout3()->setFocus();
    QTest::keyClick(shell->layout3(), Qt::Key_1);
    const auto listBack = [window] {
        tolvik::TasksShell* now = window ? journeyTasksShell(window) : nullptr;
        return now && tourLocation() == QLatin1String("/tasks") && (now->expanded() || !tolvik::isDesktopWidth(now->window()->width()))
               && journeyTasksRowOf(window, kJourneyTasksDemoTask);
    };
    auto back = tourCaptureWhen(context, journey, QStringLiteral("tasks-back"), listBack,
                                QStringLiteral("the list did not come back"));
    if (!co_await std::move(back))
        co_return false;

    // "3": the board; a workspace with a pipeline board shows that board in its place. A phone-wide
    // window shows the navigator's list as its page, with no views to pick.
    const bool phoneWide = !tolvik::isDesktopWidth(window->width());
    if (tolvik::TasksShell* listShell = journeyTasksShell(window); listShell && !phoneWide) {
        listShell->layout3()->setFocus();
        QTest::keyClick(listShell->layout3(), Qt::Key_3);
    }
    const auto boardShown = [window] {
        if (!window)
            return false;
        for (tolvik::StageBoardView* board : window->findChildren<tolvik::StageBoardView*>())
            if (board->isVisible())
                return true;
        for (tolvik::TaskCard* card : window->findChildren<tolvik::TaskCard*>())
            if (card->isVisible() && card->window() == window)
                return true;
        return false;
    };
    if (!phoneWide) {
        auto boarded = tourCaptureWhen(context, journey, QStringLiteral("tasks-board"), boardShown,
                                       QStringLiteral("the board showed no card"));
        if (!co_await std::move(boarded))
            co_return false;
    }

    // Pipeline boards are an alpha feature (board-drag and board-return walk them there): on this
    // channel the board's address leads back to Tasks with the notice that says why.
    {
        TourSnackWatch snacks;
        tourPrint(QStringLiteral("   opened /tasks/boards/release ") + tourOpen(*root, QStringLiteral("/tasks/boards/release")));
        const QString notice = QStringLiteral("This feature isn't available on this Build Channel.");
        auto refused = tourCaptureWhen(
            context, journey, QStringLiteral("tasks-pipeline-board-stable"),
            [&snacks, notice] { return tourLocation() == QLatin1String("/tasks") && snacks.saw(notice); },
            QStringLiteral("on the stable channel the pipeline board's address did not lead to Tasks with \"%1\"").arg(notice));
        if (!co_await std::move(refused))
            co_return false;
    }

    tourPrint(QStringLiteral("   opened /tasks/trash ") + tourOpen(*root, QStringLiteral("/tasks/trash")));
    const auto trashShown = [window] {
        if (!window || tourLocation() != QLatin1String("/tasks/trash"))
            return false;
        for (tolvik::TasksTrashView* trash : window->findChildren<tolvik::TasksTrashView*>())
            if (trash->isVisible() && !trash->showsSkeleton())
                return true;
        return false;
    };
    auto trashed = tourCaptureWhen(context, journey, QStringLiteral("tasks-trash"), trashShown,
                                   QStringLiteral("the trash did not show"));
    co_return co_await std::move(trashed);
}
