#pragma once

#include "models/tasks/records/task_room_read.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class TaskEventsService;
struct TaskChangedEvent;

// Reads one room's tasks with their subtask counts; throws on failure. A scope can replace it.
struct RoomTasksReader
{
    std::function<QCoro::Task<TaskRoomRead>(QString roomId)> read;
    bool operator==(const RoomTasksReader&) const { return false; }
};
// By default TaskService::getTasksByChatRoomWithSubtaskCounts of the window's account.
extern const Provider<ValueNotifier<RoomTasksReader>> roomTasksReaderProvider;

// Whether a task change may concern a room whose last read is `last` (none: not read yet).
bool taskEventConcernsRoom(const TaskChangedEvent& event, const std::optional<TaskRoomRead>& last);

// The room's tasks as an asynchronous value: loading until the first read ends; a failed read
// keeps the data of the last good one beside its error.
struct RoomTasksState
{
    std::optional<TaskRoomRead> data;
    std::optional<QString> error;
    bool loading = true;
    bool operator==(const RoomTasksState&) const = default;
};

// One room's tasks, read again 400 ms after a concerning task event or a gateway reconnect (a
// burst gives one read), and by itself while shown after a read that failed in a way that may
// pass; disposing cancels a pending reread.
class RoomTasksNotifier final : public StateNotifier<RoomTasksState>
{
public:
    static constexpr qint64 kRereadDelayMs = 400;
    using Reconnect = std::function<std::function<void()>(std::function<void()>)>;

    RoomTasksNotifier(QString roomId, RoomTasksReader reader, Scheduler& scheduler, TaskEventsService* taskEvents,
                      std::optional<QString> userId, Reconnect reconnect);
    ~RoomTasksNotifier() override;

    // Rereads 400 ms from now unless a reread is already pending.
    void refresh() override;
    bool rereadPending() const { return _pending; }
    int readCount() const { return _reads; }

protected:
    void onDispose() override;

private:
    void read();
    [[nodiscard]] QCoro::Task<void> readTask(quint64 generation);
    void stopAll();

    QString _roomId;
    RoomTasksReader _reader;
    Scheduler* _scheduler;
    TimerHandle _timer;
    QMetaObject::Connection _taskEvents;
    std::function<void()> _releaseTaskEvents;
    std::function<void()> _removeReconnect;
    std::optional<TaskRoomRead> _last; // of the current read; none until it finishes
    quint64 _generation = 0;
    int _reads = 0;
    bool _pending = false;
    std::unique_ptr<FailedReadRetry> _retry;
};

extern const FamilyProvider<RoomTasksNotifier, QString> roomTasksProvider;

} // namespace tolvik
