#include "providers/linked_work_state/room_tasks.h"

#include "models/tasks/records/task_changed_event.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/process_context.h"
#include "services/tasks/task_events_service.h"
#include "services/tasks/task_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

const Provider<ValueNotifier<RoomTasksReader>> roomTasksReaderProvider{
    "roomTasksReaderProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        TaskService* service = session ? &TaskService::of(*session) : nullptr;
        RoomTasksReader reader;
        reader.read = [service](QString roomId) -> QCoro::Task<TaskRoomRead> {
            if (!service)
                throw NotSignedInException();
            co_return co_await service->getTasksByChatRoomWithSubtaskCounts(std::move(roomId));
        };
        return std::make_unique<ValueNotifier<RoomTasksReader>>(std::move(reader));
    }};

bool taskEventConcernsRoom(const TaskChangedEvent& event, const std::optional<TaskRoomRead>& last)
{
    if (!last)
        return true;
    // A new task may belong to this room; the event does not say which room.
    if (event.action == QLatin1String("created"))
        return true;
    for (const Task& task : last->tasks) {
        if (task->id == event.taskId || event.parentLinkIds.contains(task->id))
            return true;
    }
    return false;
}

RoomTasksNotifier::RoomTasksNotifier(QString roomId, RoomTasksReader reader, Scheduler& scheduler,
                                     TaskEventsService* taskEvents, std::optional<QString> userId, Reconnect reconnect)
    : StateNotifier<RoomTasksState>(RoomTasksState{}), _roomId(std::move(roomId)), _reader(std::move(reader)),
      _scheduler(&scheduler)
{
    if (taskEvents && userId) {
        _releaseTaskEvents = taskEvents->start(*userId);
        _taskEvents = QObject::connect(taskEvents, &TaskEventsService::taskChanged, this,
                                       [this](const TaskChangedEvent& event) {
                                           if (taskEventConcernsRoom(event, _last))
                                               refresh();
                                       });
    }
    _retry = std::make_unique<FailedReadRetry>(
        scheduler, [this](const QString&) { read(); },
        [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error; });
    if (reconnect)
        _removeReconnect = reconnect([self = QPointer<RoomTasksNotifier>(this)] {
            if (self && !self->isDisposed())
                self->refresh();
        });
    read();
}

RoomTasksNotifier::~RoomTasksNotifier()
{
    stopAll();
}

void RoomTasksNotifier::onDispose()
{
    stopAll();
}

void RoomTasksNotifier::stopAll()
{
    _timer.cancel();
    if (_retry)
        _retry->stop();
    _pending = false;
    ++_generation;
    QObject::disconnect(_taskEvents);
    if (_releaseTaskEvents)
        std::exchange(_releaseTaskEvents, nullptr)();
    if (_removeReconnect)
        std::exchange(_removeReconnect, nullptr)();
}

void RoomTasksNotifier::refresh()
{
    if (_pending || isDisposed())
        return;
    _pending = true;
    QPointer<RoomTasksNotifier> self(this);
    _timer = _scheduler->singleShot(kRereadDelayMs, [self] {
        if (!self || self->isDisposed())
            return;
        self->_pending = false;
        self->read();
    });
}

void RoomTasksNotifier::read()
{
    // A fresh read: until it ends, every event may concern the room.
    _last.reset();
    spawn(readTask(++_generation), "room tasks read");
}

QCoro::Task<void> RoomTasksNotifier::readTask(quint64 generation)
{
    QPointer<RoomTasksNotifier> self(this);
    ++_reads;
    const RoomTasksReader reader = _reader;
    std::optional<TaskRoomRead> read;
    std::optional<QString> error;
    std::exception_ptr failure;
    try {
        read = co_await reader.read(_roomId);
    } catch (const std::exception& thrown) {
        error = QString::fromUtf8(thrown.what());
        failure = std::current_exception();
    }
    if (!self || self->isDisposed() || _generation != generation)
        co_return;
    if (read)
        _retry->readSucceeded(QString());
    else if (failure)
        _retry->readFailed(QString(), failure);
    if (read) {
        _last = read;
        setState(RoomTasksState{std::move(read), std::nullopt, false});
    } else {
        // The panel keeps what it showed beside the error.
        setState(RoomTasksState{state().data, error.value_or(QStringLiteral("Couldn't load tasks.")), false});
    }
}

const FamilyProvider<RoomTasksNotifier, QString> roomTasksProvider{
    "roomTasksProvider",
    [](StateContainer& c, const QString& roomId) {
        AccountSession* session = sessionOf(c);
        AccountSession* owner = sessionOrNoAccount(c);
        std::optional<QString> userId;
        if (session && !session->userId().isEmpty())
            userId = session->userId();
        TaskEventsService* events = session && userId ? &TaskEventsService::of(*session) : nullptr;
        return std::make_unique<RoomTasksNotifier>(roomId, c.read(roomTasksReaderProvider).state(),
                                                   owner->process().scheduler, events, userId, accountReconnectsOf(c));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
