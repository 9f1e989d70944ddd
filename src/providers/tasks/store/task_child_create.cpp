#include "providers/tasks/store/task_child_create.h"

#include "models/tasks/records/title_focus.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/computers/task_terminal_start.h"
#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/links/task_chat_links_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/tasks/task_service.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <optional>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskChildCreateLog()
{
    return logCategory("tasks.children");
}

void taskChildCreateNotice(QPointer<StateContainer> state, const char* text)
{
    if (state)
        state->read(taskProvider).edits().showNotice(QString::fromUtf8(text));
}

QCoro::Task<bool> taskChildCreateThread(QPointer<StateContainer> state, Task parent, TaskChildOptions options)
{
    std::optional<QString> roomId;
    try {
        AccountSession& session = requireSession(*state);
        roomId = co_await session.chat().createTaskThread(parent->id, options.title);
    } catch (...) {
        logCaughtFailure(taskChildCreateLog(), "creating a task thread", QtInfoMsg);
    }
    if (!roomId) {
        taskChildCreateNotice(state, task_child_messages::threadFailed);
        co_return false;
    }
    if (!state)
        co_return true; // made on the server; nobody is left to open it
    co_await state->read(chatProvider).roomList().loadChatRooms();
    if (!state)
        co_return true;
    invalidateTaskChatLinks(*state);
    if (options.onOpen)
        options.onOpen(TaskChildKind::thread, *roomId);
    co_return true;
}

QCoro::Task<bool> taskChildCreateDocument(QPointer<StateContainer> state, Task parent, TaskChildOptions options)
{
    const std::optional<Document> document =
        co_await state->read(documentCreationStateProvider).createDocument(options.title);
    if (!document) {
        taskChildCreateNotice(state, task_child_messages::documentFailed);
        co_return false;
    }
    if (!state)
        co_return true;
    // Appended to the list the server holds now (a concurrent attach is read again, not lost).
    const QString documentId = document->id;
    std::optional<Task> attached;
    try {
        AccountSession& session = requireSession(*state);
        auto job = [documentId](const QStringList& ids) {
                return ids.contains(documentId) ? ids : ids + QStringList{documentId};
            };
        attached = co_await TaskService::of(session).editAttachedDocuments(
            parent->id, std::move(job));
    } catch (...) {
        logCaughtFailure(taskChildCreateLog(), "attaching a new document", QtInfoMsg);
    }
    if (!state)
        co_return true;
    if (attached)
        state->read(taskProvider).feed()._applyServerTask(*attached);
    else
        qCInfo(taskChildCreateLog()) << "the new document stays unattached to" << parent->id;
    if (options.onOpen)
        options.onOpen(TaskChildKind::document, documentId);
    co_return true;
}

} // namespace

PendingTitleFocus& pendingTitleFocus(StateContainer& state)
{
    return sessionOrNoAccount(state)->process().titleFocus;
}

bool claimTitleFocus(StateContainer& state, const QString& itemId)
{
    return claimTitleFocus(pendingTitleFocus(state), itemId);
}

QCoro::Task<bool> createTaskChild(StateContainer& state, TaskChildKind kind, Task parent, TaskChildOptions options)
{
    switch (kind) {
    case TaskChildKind::subtask: {
        OptimisticTaskOptions create;
        create.title = options.title;
        const std::optional<QString> id =
            state.read(taskProvider).creates().createTaskOptimistic(QStringList{parent->id}, std::move(create));
        if (!id)
            co_return false;
        pendingTitleFocus(state).put(*id);
        if (options.onOpen)
            options.onOpen(TaskChildKind::subtask, *id);
        co_return true;
    }
    case TaskChildKind::thread:
        co_return co_await taskChildCreateThread(QPointer<StateContainer>(&state), std::move(parent), std::move(options));
    case TaskChildKind::document:
        co_return co_await taskChildCreateDocument(QPointer<StateContainer>(&state), std::move(parent),
                                                   std::move(options));
    case TaskChildKind::terminal: {
        TaskTerminalStartHost host = taskTerminalNoticeHost([guard = QPointer<StateContainer>(&state)](const QString& text) {
            if (guard)
                guard->read(taskProvider).edits().showNotice(text);
        });
        co_return co_await startTaskTerminal(state, std::move(parent), std::move(host));
    }
    }
    co_return false;
}

} // namespace tolvik
