#include "screens/linked_work/linked_column_views_install.h"

#include "core/features/app_feature.h"
#include "providers/computers/task_terminals.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/computers/execution_viewer.h"
#include "screens/computers/execution_viewer_binding.h"
#include "screens/goals/goal_page.h"
#include "screens/linked_work/chat_column_lane.h"
#include "screens/linked_work/linked_work_opening.h"
#include "screens/sharing/access_panel.h"
#include "screens/sharing/access_sheet.h"
#include "screens/work/linked_column_views.h"
#include "utils/async/spawn.h"
#include "widgets/display/clamped_text.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A terminal session as a column item: the editor bar carries the item's back, the run's label
// and the viewer's own actions, so the viewer adds no full-screen action of its own.
QWidget* linkedColumnTerminal(StateContainer& state, const QString& executionId, const std::function<void()>& onBack)
{
    auto* frame = new QWidget();
    frame->setObjectName(QStringLiteral("linked-column-terminal-") + executionId);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ExecutionViewerOptions options;
    options.executionId = executionId;
    options.onEnded = onBack;
    options.hostFramesControls = true;
    ExecutionViewer* viewer = makeBoundExecutionViewer(state, std::move(options), frame);
    auto& terminals = state.read(taskTerminalsProvider);
    const auto label = [executionId](const TaskTerminalsState& runs) {
        return runs.labelOf(executionId).value_or(QStringLiteral("Terminal"));
    };
    EntityEditorBarConfig config;
    config.title = label(terminals.state());
    config.titleKey = QStringLiteral("linked-column-terminal-title");
    if (QWidget* controls = viewer->controlRow())
        config.actions.append(controls);
    auto* bar = new EntityEditorBar(std::move(config), frame);
    QPointer<EntityEditorBar> guard(bar);
    listen(select(terminals, label), bar, [guard](const QString& title) {
        if (guard && guard->titleText())
            guard->titleText()->setText(title);
    });
    column->addWidget(bar);
    column->addWidget(viewer, 1);
    return frame;
}

QWidget* linkedColumnStandardContent(StateContainer& state, const LinkedColumnItem& item,
                                     const std::function<void()>& onBack)
{
    switch (item.kind) {
    case LinkedColumnItemKind::task: {
        const std::shared_ptr<const LinkedColumnViews>& views = state.read(linkedColumnViewsProvider).state();
        return views && views->taskPage ? views->taskPage(state, item.id, onBack) : nullptr;
    }
    case LinkedColumnItemKind::goal: {
        if (!state.read(featurePolicyDecisionProvider(AppFeature::goals)).state().available)
            return nullptr;
        GoalPageScreen::Options options;
        options.leave = onBack;
        return new GoalPageScreen(state, item.id, std::move(options));
    }
    case LinkedColumnItemKind::document:
        return new ChatDocumentPanel(state, item.id, onBack);
    case LinkedColumnItemKind::thread:
    case LinkedColumnItemKind::room: {
        if (!item.room)
            return nullptr;
        return new ChatColumnLane(state, *item.room, true);
    }
    case LinkedColumnItemKind::terminal:
        return linkedColumnTerminal(state, item.executionId, onBack);
    }
    return nullptr;
}


QWidget* linkedColumnAccessView(StateContainer& state, const AccessTarget& target, std::function<void()> linkedWork,
                                std::function<void()> close)
{
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("linked-column-access"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tabs = new AccessPaneTabs(std::move(linkedWork));
    auto* closeButton = new PanelCloseButton(QStringLiteral("Close access"));
    closeButton->setObjectName(QStringLiteral("linked-column-access-close"));
    QObject::connect(closeButton, &AppInteraction::tapped, closeButton, [close = std::move(close)] {
        if (close)
            close();
    });
    PanelHeaderConfig header;
    header.customRow = new QWidget();
    auto* row = new QHBoxLayout(header.customRow);
    row->setContentsMargins(16, 0, 8, 0);
    row->addWidget(tabs, 1);
    row->addWidget(closeButton);
    layout->addWidget(new PanelHeader(std::move(header)));
    auto* panel = new AccessPanel(state, target, true);
    panel->setObjectName(QStringLiteral("access-") + target.resourceId);
    layout->addWidget(panel, 1);
    return view;
}

void linkedColumnOpenChat(StateContainer& state, const LinkedColumnItem& item)
{
    if (item.kind == LinkedColumnItemKind::thread && item.room)
        spawn(openLinkedThread(state, *item.room), "open a linked thread as the chat");
    else
        spawn(openLinkedRoom(state, item.id), "open a linked room as the chat");
}

} // namespace

void installLinkedColumnViews(StateContainer& state)
{
    auto& installed = state.read(linkedColumnViewsProvider);
    auto views = std::make_shared<LinkedColumnViews>();
    // The task page comes with the tasks feature, installed before or after these.
    if (const std::shared_ptr<const LinkedColumnViews>& before = installed.state())
        views->taskPage = before->taskPage;
    views->content = &linkedColumnStandardContent;
    views->accessView = &linkedColumnAccessView;
    views->openChat = &linkedColumnOpenChat;
    installed.setState(std::move(views));
}

} // namespace tolvik
