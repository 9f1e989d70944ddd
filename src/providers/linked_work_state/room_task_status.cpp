#include "providers/linked_work_state/room_task_status.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

const QString kStatusFailed = QStringLiteral("Could not update task status");

} // namespace

RoomTaskStatusSend roomTaskStatusSendOf(StateContainer& state)
{
    QPointer<StateContainer> guarded(&state);
    return [guarded](QString taskId, TaskStatus status) -> QCoro::Task<TaskSendOutcome> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            co_return TaskSendOutcome{};
        TaskService& service = TaskService::of(*session);
        TaskPatchMap patch;
        patch.set(QStringLiteral("status"), status);
        // The ETag of the account's shared per-task map: the same one every other write of the task uses.
        const std::optional<QString> etag = service.etagFor(taskId);
        QCoro::Task<TaskSendOutcome> sending = service.sendTaskPatch(std::move(taskId), std::move(patch), etag);
        co_return co_await std::move(sending);
    };
}

RoomTaskStatusChain::RoomTaskStatusChain(RoomTaskStatusSend send, QObject* parent)
    : QObject(parent), _send(std::move(send))
{
}

RoomTaskStatusChain::~RoomTaskStatusChain() = default;

bool RoomTaskStatusChain::writing(const QString& taskId) const
{
    const auto line = _lines.constFind(taskId);
    return line != _lines.cend() && line->running;
}

void RoomTaskStatusChain::adopted(const QString& taskId, TaskStatus status)
{
    auto line = _lines.find(taskId);
    if (line != _lines.end() && !line->running)
        line->accepted = status;
}

void RoomTaskStatusChain::advance(const QString& taskId, TaskStatus current, TaskStatus next)
{
    auto line = _lines.find(taskId);
    if (line == _lines.end())
        line = _lines.insert(taskId, Line{current, std::nullopt, false});
    else if (!line->running)
        line->accepted = current;
    Q_EMIT shown(taskId, next);
    if (line->running) {
        // One write waits: the latest tap's.
        line->queued = next;
        return;
    }
    run(taskId, next);
}

void RoomTaskStatusChain::run(const QString& taskId, TaskStatus status)
{
    _lines[taskId].running = true;
    spawn(write(QPointer<RoomTaskStatusChain>(this), taskId, status), "room task status write");
}

QCoro::Task<void> RoomTaskStatusChain::write(QPointer<RoomTaskStatusChain> self, QString taskId, TaskStatus status)
{
    if (!self || !self->_send)
        co_return;
    QCoro::Task<TaskSendOutcome> sending = self->_send(taskId, status);
    const TaskSendOutcome outcome = co_await std::move(sending);
    if (!self)
        co_return;
    auto line = self->_lines.find(taskId);
    if (line == self->_lines.end())
        co_return;
    line->running = false;
    if (outcome.status == TaskSendStatus::ok) {
        const TaskStatus answered = outcome.task ? outcome.task.value()->status : status;
        line->accepted = answered;
        if (line->queued) {
            const TaskStatus queued = *line->queued;
            line->queued.reset();
            if (queued != answered) {
                self->run(taskId, queued);
                co_return;
            }
        }
        if (answered != status)
            Q_EMIT self->shown(taskId, answered);
        co_return;
    }
    // What was queued started from a status the backend refused: it goes too.
    line->queued.reset();
    const TaskStatus accepted = line->accepted;
    QString message = kStatusFailed;
    if ((outcome.status == TaskSendStatus::denied || outcome.status == TaskSendStatus::unavailable) && outcome.message
        && !outcome.message->isEmpty())
        message = *outcome.message;
    Q_EMIT self->shown(taskId, accepted);
    Q_EMIT self->failed(taskId, message);
}

} // namespace tolvik
