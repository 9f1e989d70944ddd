#include "providers/tasks/links/task_chat_links_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth_http/api_error_message.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/tasks/task_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskChatLinksLog, "tolvik.tasks.chatlinks")

// The links except the room's with either task.
QList<TaskChatLink> taskChatLinksWithoutRoom(const QList<TaskChatLink>& links, const QString& roomId,
                                             const QString& fromTaskId, const QString& toTaskId)
{
    QList<TaskChatLink> kept;
    kept.reserve(links.size());
    for (const TaskChatLink& link : links) {
        if (link.chatRoomId == roomId && (link.taskId == fromTaskId || link.taskId == toTaskId))
            continue;
        kept.append(link);
    }
    return kept;
}

// Puts back exactly what a refused move changed: the room's links with the two tasks as they were,
// each at its former place. What else changed meanwhile (a read, another move) stays.
QList<TaskChatLink> taskChatLinksUndoMove(const QList<TaskChatLink>& current, const QList<TaskChatLink>& before,
                                          const QString& roomId, const QString& fromTaskId, const QString& toTaskId)
{
    QList<TaskChatLink> restored = taskChatLinksWithoutRoom(current, roomId, fromTaskId, toTaskId);
    for (qsizetype i = 0; i < before.size(); ++i) {
        const TaskChatLink& link = before.at(i);
        if (link.chatRoomId == roomId && (link.taskId == fromTaskId || link.taskId == toTaskId))
            restored.insert(std::min(i, restored.size()), link);
    }
    return restored;
}

// What every holder of the family is built over: invalidating it makes them all anew.
class TaskChatLinksGeneration final : public StateNotifier<int>
{
public:
    TaskChatLinksGeneration() : StateNotifier(0) {}
};

const Provider<TaskChatLinksGeneration> taskChatLinksGenerationProvider{
    "taskChatLinksGenerationProvider", [](StateContainer&) { return std::make_unique<TaskChatLinksGeneration>(); }};

} // namespace

TaskChatLinks::TaskChatLinks(StateContainer& container, TaskIds ids, Clock& clock)
    : StateNotifier(TaskChatLinksState{{}, !ids.isEmpty()})
    , _container(&container)
    , _ids(std::move(ids))
    , _clock(&clock)
{
}

QCoro::Task<void> TaskChatLinks::build()
{
    QPointer<TaskChatLinks> self(this);
    if (_ids.isEmpty())
        co_return; // nothing to ask for
    std::optional<QList<TaskChatLink>> read;
    if (AccountSession* session = sessionOf(*_container))
        read = co_await TaskService::of(*session).getChatLinks(_ids.ids());
    if (!self || !self->alive())
        co_return;
    // A failed read keeps what is shown.
    TaskChatLinksState next = state();
    if (read)
        next.links = std::move(*read);
    next.isLoading = false;
    setState(std::move(next));
}

QCoro::Task<std::optional<QString>> TaskChatLinks::move(QString fromTaskId, QString toTaskId, QString roomId)
{
    const QString fallback = QStringLiteral("Couldn't move this conversation");
    QPointer<TaskChatLinks> self(this);
    const QList<TaskChatLink> before = state().links;
    std::optional<TaskChatLink> moved;
    for (const TaskChatLink& link : before) {
        if (link.taskId == fromTaskId && link.chatRoomId == roomId) {
            moved = link;
            break;
        }
    }
    const bool toInScope = _ids.contains(toTaskId);

    QList<TaskChatLink> optimistic = taskChatLinksWithoutRoom(before, roomId, fromTaskId, toTaskId);
    if (toInScope) {
        TaskChatLink link;
        link.taskId = toTaskId;
        link.chatRoomId = roomId;
        link.createdBy = moved ? moved->createdBy : std::nullopt;
        link.createdAt = _clock->now();
        link.kind = moved ? moved->kind : std::nullopt;
        optimistic.append(std::move(link));
    }
    TaskChatLinksState shown = state();
    shown.links = std::move(optimistic);
    setState(std::move(shown));

    auto failure = std::make_shared<std::exception_ptr>();
    std::optional<TaskChatLink> answer;
    try {
        if (AccountSession* session = sessionOf(*_container)) {
            auto job = [failure](std::exception_ptr error) { *failure = std::move(error); };
            answer = co_await TaskService::of(*session).connectChat(
                toTaskId, roomId, fromTaskId, std::move(job));
        } else {
            *failure = std::make_exception_ptr(std::runtime_error("not signed in"));
        }
    } catch (...) {
        // The client reports through the sink; anything else is a failure to show the same way.
        *failure = std::current_exception();
        logCaughtFailure(taskChatLinksLog(), "task chat link move", QtInfoMsg);
    }

    if (!answer) {
        const std::exception_ptr error = *failure ? *failure : std::make_exception_ptr(std::logic_error("refused"));
        const QString message = apiErrorMessage(error, fallback);
        if (self && self->alive()) {
            TaskChatLinksState restored = state();
            restored.links = taskChatLinksUndoMove(restored.links, before, roomId, fromTaskId, toTaskId);
            setState(std::move(restored));
        }
        co_return message;
    }
    if (self && self->alive()) {
        TaskChatLinksState next = state();
        next.links = taskChatLinksWithoutRoom(next.links, roomId, fromTaskId, toTaskId);
        if (toInScope) {
            TaskChatLink link = std::move(*answer);
            if (moved && moved->kind)
                link.kind = moved->kind;
            next.links.append(std::move(link));
        }
        setState(std::move(next));
    }
    co_return std::nullopt;
}

const FamilyProvider<TaskChatLinks, TaskIds> taskChatLinksProvider{
    "taskChatLinksProvider",
    [](StateContainer& container, const TaskIds& ids) {
        // Read as a dependency: the next account gets holders of its own.
        AccountSession* session = sessionOrNoAccount(container);
        container.read(taskChatLinksGenerationProvider);
        auto holder = std::make_unique<TaskChatLinks>(container, ids, session->process().clock);
        spawn(holder->build(), "task chat links read");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

void invalidateTaskChatLinks(StateContainer& container)
{
    container.invalidate(taskChatLinksGenerationProvider);
}

QCoro::Task<bool> connectTaskChat(StateContainer& container, QString taskId, QString roomId)
{
    AccountSession* session = sessionOf(container);
    if (!session)
        co_return false;
    const std::optional<TaskChatLink> link = co_await TaskService::of(*session).connectChat(std::move(taskId), std::move(roomId));
    co_return link.has_value();
}

QCoro::Task<bool> disconnectTaskChat(StateContainer& container, QString taskId, QString roomId)
{
    AccountSession* session = sessionOf(container);
    if (!session)
        co_return false;
    co_return co_await TaskService::of(*session).disconnectChat(std::move(taskId), std::move(roomId));
}

} // namespace tolvik
