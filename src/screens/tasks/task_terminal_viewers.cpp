#include "screens/tasks/task_terminal_viewers.h"

#include "core/computers/terminal_routes.h"
#include "core/layout/breakpoints.h"
#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/computers/run_threads_of.h"
#include "providers/computers/task_terminals.h"
#include "providers/computers/terminal_refusal.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/computers/execution_viewer_binding.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/routing/router_view.h"
#include "widgets/task_editor/task_terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

Q_LOGGING_CATEGORY(taskTerminalLog, "tolvik.tasks.terminals")

namespace {

constexpr char32_t kArrowLeft = 0xE048;

void goTo(const QWidget* from, const QString& location)
{
    if (RouterView* router = routerViewAbove(from))
        router->go(location);
}

void tell(const QWidget* pane, const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(pane)) {
        SnackBarRequest request;
        request.text = text;
        host->show(std::move(request));
    }
}

QString runLabelOf(StateContainer& state, const QString& taskId, const QString& executionId)
{
    for (const TerminalRun& run : state.read(taskTerminalsProvider).state().forTask(taskId))
        for (const TerminalExecution& execution : run.executions)
            if (execution.id == executionId)
                return run.label();
    return QStringLiteral("Terminal");
}

// The split bar sits on the bar surface; the main bar on the pane's own.
class TerminalBar final : public QWidget
{
public:
    TerminalBar(bool surface, QWidget* parent) : QWidget(parent), _surface(surface) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_surface)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::RaisedSurface));
    }

private:
    bool _surface;
};

QWidget* makeViewer(StateContainer& state, QPointer<TaskTerminalPane> pane, const QString& executionId, bool beside)
{
    const QString taskId = pane->taskId();
    ExecutionViewerOptions options;
    options.executionId = executionId;
    options.hostFramesControls = true;
    StateContainer* container = &state;
    options.onOpenThread = [container, pane, taskId](QString runId, std::optional<QString> draft,
                                                     std::optional<QString> question) -> QCoro::Task<void> {
        return openTaskRunThread(*container, QPointer<QWidget>(pane.data()), taskId, std::move(runId),
                                 std::move(draft), std::move(question));
    };
    if (!beside) {
        options.onSplit = [pane, taskId](const QString& other) {
            if (pane && pane->terminal())
                goTo(pane, taskTerminalPath(taskId, pane->terminal()->executionId, other));
        };
    }
    options.onEnded = [pane, taskId, executionId] {
        if (!pane || !pane->terminal())
            return;
        const TaskTerminalShown& shown = *pane->terminal();
        if (const std::optional<QString> next =
                taskTerminalLocationAfterEnd(taskId, shown.executionId, shown.split, executionId))
            goTo(pane, *next);
    };

    auto* frame = new QWidget();
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ExecutionViewer* viewer = makeBoundExecutionViewer(state, std::move(options), frame);
    auto* bar = new TerminalBar(beside, frame);
    bar->setObjectName(beside ? QStringLiteral("taskTerminal.splitBar") : QStringLiteral("taskTerminal.bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    if (beside) {
        row->addWidget(TerminalPane::titleText(QStringLiteral("Beside it"), bar), 1);
        row->addWidget(viewer->controlRow());
        auto* close = new AppIconButton(glyphs::kX, QStringLiteral("Close the split"), bar);
        close->setObjectName(QStringLiteral("taskTerminal.closeSplit"));
        QObject::connect(close, &AppInteraction::tapped, bar, [pane, taskId] {
            if (pane && pane->terminal())
                goTo(pane, taskTerminalPath(taskId, pane->terminal()->executionId));
        });
        row->addWidget(close);
    } else {
        auto* back = new AppIconButton(kArrowLeft, QStringLiteral("Back to the task"), bar);
        back->setObjectName(QStringLiteral("taskTerminal.back"));
        QObject::connect(back, &AppInteraction::tapped, bar, [pane, taskId] {
            if (pane)
                goTo(pane, taskRoute(taskId));
        });
        row->addWidget(back);
        auto* title = TerminalPane::titleText(QString(), bar);
        title->setObjectName(QStringLiteral("taskTerminal.title"));
        const auto retitle = [container, title, taskId, executionId] {
            const std::optional<Task> task = container->read(taskProvider).state().taskById(taskId);
            title->setText(
                taskTerminalBarTitle(task ? (*task)->title : QString(), runLabelOf(*container, taskId, executionId)));
        };
        retitle();
        listen(state.read(taskTerminalsProvider), title, [retitle](const auto&) { retitle(); });
        listen(state.read(taskProvider), title, [retitle](const auto&) { retitle(); });
        row->addWidget(title, 1);
        row->addWidget(viewer->controlRow());
    }
    column->addWidget(bar);
    column->addWidget(viewer, 1);
    return frame;
}

} // namespace

QString taskTerminalBarTitle(const QString& taskTitle, const QString& runLabel)
{
    const QString label = runLabel.isEmpty() ? QStringLiteral("Terminal") : runLabel;
    const QString title = taskTitle.trimmed();
    return title.isEmpty() ? label : title + QStringLiteral(" · ") + label;
}

void bindTaskTerminalViewers(StateContainer& state, TaskTerminalPane& pane)
{
    QPointer<TaskTerminalPane> guard(&pane);
    pane.setViewerFactory([&state, guard](const QString& executionId, bool beside) -> QWidget* {
        if (!guard)
            return nullptr;
        return makeViewer(state, guard, executionId, beside);
    });
}

QCoro::Task<void> openTaskRunThread(StateContainer& state, QPointer<QWidget> pane, QString taskId, QString runId,
                                    std::optional<QString> draft, std::optional<QString> question)
{
    ChatNotifier& chat = state.read(chatProvider);
    QPointer<ChatNotifier> holder(&chat);
    const std::optional<QString> user = chat.signedInUserId();
    const AccountCheck sameAccount = accountCheck(state);
    const auto shown = [pane] { return pane && pane->isVisible(); };
    const auto desktop = [pane] { return pane && isDesktopWidth(pane->window()->width()); };
    StateContainer* container = &state;
    try {
        const RunThreads threads = runThreadsOf(state);
        if (!co_await threads.remembers(runId)) {
            // The task's own conversation while the thread is fetched.
            if (shown() && desktop() && sameAccount()) {
                const std::optional<Task> task = container->read(taskProvider).state().taskById(taskId);
                if (task && (*task)->chatRoomId && !(*task)->chatRoomId->isEmpty() && holder)
                    co_await holder->opening().selectChat(*(*task)->chatRoomId);
            }
        }
        const RunThreads::Callback arrived = [container, holder, pane, user, sameAccount, shown, desktop, draft,
                                              question](Json record) -> QCoro::Task<void> {
            if (!sameAccount() || !holder)
                co_return;
            const ChatRoom room = ChatRoom::fromMap(record);
            std::optional<SendOrigin> origin;
            if (question && user)
                origin = holder->actions().sends().originIn(room.id, user);
            if (draft) {
                bool kept = true;
                try {
                    co_await holder->actions().roomCommands().storeDraft(room.id, *draft);
                } catch (...) {
                    logCaughtFailure(taskTerminalLog(), "keeping a terminal run's draft");
                    kept = false;
                }
                // The thread still opens; its user learns the text was not kept.
                if (!kept && shown() && sameAccount())
                    tell(pane, QStringLiteral("Couldn't keep the draft for that thread."));
                if (!sameAccount() || !holder)
                    co_return;
            }
            if (!sameAccount() || !shown())
                co_return;
            if (desktop()) {
                co_await openChatNodeInRail(*container, room);
            } else {
                QPointer<RouterView> router(routerViewAbove(pane));
                co_await openChatRoom(router, *container, room.id);
            }
            if (question && origin && holder && sameAccount())
                co_await holder->actions().sends().sendTextToRoom(room.id, *question, *origin);
        };
        co_await threads.open(runId, arrived);
    } catch (...) {
        // The backend's refusal is told as it said it; anything else is logged.
        const std::optional<TerminalRefusal> refusal = terminalRefusalOf(std::current_exception());
        if (!refusal)
            logCaughtFailure(taskTerminalLog(), "opening a terminal run's thread");
        if (shown() && sameAccount())
            tell(pane, refusal && !refusal->message.isEmpty() ? refusal->message
                                                             : QStringLiteral("Couldn't open that session's thread."));
    }
}

} // namespace tolvik

