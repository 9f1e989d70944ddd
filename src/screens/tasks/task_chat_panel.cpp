#include "screens/tasks/task_chat_panel.h"

#include "providers/linked_work/beside_chat.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/tasks/editor/task_editor.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// The page stack the context sits in, else its window's root one.
Navigator* taskChatNavigatorOf(const QWidget* context)
{
    for (QWidget* at = context ? context->parentWidget() : nullptr; at; at = at->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(at))
            return navigator;
    if (RouterView* router = context && context->window() ? context->window()->findChild<RouterView*>() : nullptr)
        return router->rootNavigator();
    return nullptr;
}

// The task page for the panel: the installed editor, else the task editor page itself.
QWidget* taskChatPage(StateContainer& state, const QString& taskId, std::function<void()> close)
{
    if (const auto& editor = state.read(chatLinkViewsProvider).hooks().taskEditor)
        return editor(state, taskId, std::move(close));
    TaskEditorConfig config;
    config.taskId = taskId;
    config.onClose = std::move(close);
    return new TaskEditor(state, std::move(config));
}

} // namespace

QCoro::Task<void> openTaskFromChat(StateContainer& state, QWidget* context, QString taskId)
{
    const QString id = taskId.trimmed();
    if (id.isEmpty())
        co_return;
    if (openBesideChat(state, context, {LinkedColumnItemKind::task, id}))
        co_return;
    if (usesSheet(context)) {
        QPointer<Navigator> navigator = taskChatNavigatorOf(context);
        QCoro::Task<void> pushed = pushTaskOverChat(navigator, state, id);
        co_await std::move(pushed);
        co_return;
    }
    QPointer<StateContainer> guard(&state);
    QPointer<QWidget> from(context);
    PanelBuilder builder = [guard, from, id](PanelRoute& route) -> QWidget* {
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("taskChatPanel"));
        box->setFixedWidth(kTaskChatPanelWidth);
        if (from && from->window())
            box->setFixedHeight(from->window()->height());
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        if (guard) {
            QPointer<PanelRoute> open(&route);
            column->addWidget(taskChatPage(*guard, id, [open] {
                if (open)
                    open->dismiss();
            }));
        }
        return box;
    };
    AdaptivePanelOptions options;
    options.wideAlignment = Qt::AlignRight | Qt::AlignVCenter;
    options.wideInsetPadding = QMargins(0, 0, 0, 0);
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder), options);
    co_await std::move(shown);
}

void installTaskChatOpener(StateContainer& state)
{
    TaskLinkHooksHolder& holder = state.read(taskLinkHooksProvider);
    TaskLinkHooks hooks = holder.hooks();
    QPointer<StateContainer> guard(&state);
    hooks.openTaskFromChat = [guard](QWidget* context, const QString& taskId) {
        if (!guard || taskId.trimmed().isEmpty())
            return false;
        spawn(openTaskFromChat(*guard, context, taskId), "open a task from a conversation");
        return true;
    };
    holder.install(std::move(hooks));
}

} // namespace tolvik
