#pragma once

#include "models/tasks/records/new_task.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task_send_outcome.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// Sends one status write of a task (with the ETag the account's task service holds for it).
using RoomTaskStatusSend = std::function<QCoro::Task<TaskSendOutcome>(QString taskId, TaskStatus status)>;
// The window account's TaskService::sendTaskPatch with its shared per-task ETag; signed out: failed.
RoomTaskStatusSend roomTaskStatusSendOf(StateContainer& state);

// The status taps of one panel, serialised per task: a tap while a write runs shows its status at
// once and leaves one write of the latest status queued; a failure puts back the last status the
// backend accepted (dropping what was queued) and says why.
class RoomTaskStatusChain final : public QObject
{
    Q_OBJECT

public:
    explicit RoomTaskStatusChain(RoomTaskStatusSend send, QObject* parent = nullptr);
    ~RoomTaskStatusChain() override;

    // Shows `next` for the task now shown as `current`, and writes it after any write under way.
    void advance(const QString& taskId, TaskStatus current, TaskStatus next);
    bool writing(const QString& taskId) const;
    // A fresh read of the room: tasks without a write under way take the read's status as accepted.
    void adopted(const QString& taskId, TaskStatus status);

Q_SIGNALS:
    // The status to show for the task.
    void shown(const QString& taskId, TaskStatus status);
    // A write failed: "Could not update task status", or the refusal's own text.
    void failed(const QString& taskId, const QString& message);

private:
    struct Line
    {
        TaskStatus accepted = TaskStatus::todo;
        std::optional<TaskStatus> queued;
        bool running = false;
    };
    void run(const QString& taskId, TaskStatus status);
    [[nodiscard]] static QCoro::Task<void> write(QPointer<RoomTaskStatusChain> self, QString taskId, TaskStatus status);

    RoomTaskStatusSend _send;
    QHash<QString, Line> _lines;
};

} // namespace tolvik
