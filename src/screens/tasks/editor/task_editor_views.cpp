#include "screens/tasks/editor/task_editor_views.h"

#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/room_side_slot.h"
#include "screens/goals/goal_task_views.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/editor/task_editor_sections.h"
#include "screens/work/linked_column_views.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/tasks/sections/task_team_section.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace tolvik {

void installTaskEditorViews(StateContainer& state)
{
    ChatLinkViewsHolder& links = state.read(chatLinkViewsProvider);
    ChatLinkViews views = links.hooks();
    views.taskEditor = [](StateContainer& window, QString taskId, std::function<void()> close) -> QWidget* {
        TaskEditorConfig config;
        config.taskId = std::move(taskId);
        config.onClose = std::move(close);
        return new TaskEditor(window, std::move(config));
    };
    links.install(std::move(views));

    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    const auto others = side->linkedItem;
    side->linkedItem = [others](StateContainer& window, RoomColumnItem item) -> QWidget* {
        if (item.item.kind != LinkedColumnItemKind::task)
            return others ? others(window, std::move(item)) : nullptr;
        StateContainer* container = &window;
        auto close = [container] { container->read(roomColumnItemProvider).setState(std::nullopt); };
        TaskEditorConfig config;
        config.taskId = item.item.id;
        // Hosted in the room's column: leaving empties the column.
        config.onLeave = close;
        auto* page = new TaskEditor(window, std::move(config));
        QPointer<TaskEditor> guard(page);
        const QString taskId = item.item.id;
        LinkedColumnItemControls controls;
        controls.onClose = close;
        controls.onOpenFull = [guard, taskId, close] {
            if (!guard)
                return;
            guard->openTask(taskId);
            close();
        };
        LinkedColumnItemControls::set(page, controls);
        return page;
    };
    sideViews.setState(std::move(side));

    // A task as the item of a page's linked column.
    auto& columnViews = state.read(linkedColumnViewsProvider);
    const std::shared_ptr<const LinkedColumnViews> shown = columnViews.state();
    auto column = shown ? std::make_shared<LinkedColumnViews>(*shown) : std::make_shared<LinkedColumnViews>();
    column->taskPage = [](StateContainer& window, const QString& taskId, std::function<void()> back) -> QWidget* {
        TaskEditorConfig config;
        config.taskId = taskId;
        config.onLeave = std::move(back);
        return new TaskEditor(window, std::move(config));
    };
    columnViews.setState(std::move(column));

    // A goal's team section is its task's.
    auto goalViews = std::make_shared<GoalTaskViews>();
    goalViews->teamSection = [](StateContainer& window, const Task& task, bool canEdit) -> QWidget* {
        return makeBoundTeamSection(window, task, canEdit);
    };
    state.read(goalTaskViewsProvider).setState(std::move(goalViews));
}

} // namespace tolvik
