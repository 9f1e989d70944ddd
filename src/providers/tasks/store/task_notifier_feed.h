#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class TaskNotifier;

// The task store's realtime sync: catch-up reads and live change events in batches.
class TaskFeed final
{
public:
    TaskFeed(TaskNotifier& store, TaskStoreSteps& steps);
    TaskFeed(const TaskFeed&) = delete;
    TaskFeed& operator=(const TaskFeed&) = delete;

    // Events are collected this long, then planned and applied as one batch.
    static constexpr qint64 kTaskEventBatchMs = 150;
    // Reads of one batch in flight at once.
    static constexpr int kTaskEventReaders = 4;
    // Catch-ups are this far apart at least, plus a random spread.
    static constexpr qint64 kCatchUpMinIntervalMs = 30000;
    static constexpr qint64 kCatchUpSpreadMs = 5000;

    // Follows the signed-in user's task changes (anew: the earlier feed, catch-up and hook go
    // first): a catch-up read at once and after every (re)connection, the offline drain at every
    // gateway opening, live events in batches. Nothing without a user or a feed.
    void _initializeRealtimeSync();
    void _stopRealtimeSync();
    void _queueTaskEvent(const TaskChangedEvent& event);
    [[nodiscard]] QCoro::Task<void> _applyTaskEvents(QList<TaskChangedEvent> events);
    void _removeTaskSubtree(const QString& taskId);
    void _applyServerTask(const Task& serverTask);
    // Whether a catch-up read is running (live events wait for it) or waiting for its turn.
    bool isCatchingUp() const;
    // The store's events and gateway hook, taken once at its making.
    void attach(TaskEventsService* events, std::function<std::function<void()>(std::function<void()>)> onGatewayOpen);
    bool hasEvents() const { return _taskEvents != nullptr; }
    // What a task this account could read and that went from its reach without being deleted
    // (made private by someone else, say) was: "task", "goal", ...; none when it did not leave so.
    // Learned from a change event whose read found the task gone.
    std::optional<QString> leftReachAs(const QString& taskId) const;
    // Likewise for one a change event said was deleted (or whose read found it in the trash).
    std::optional<QString> deletedElsewhereAs(const QString& taskId) const;
    // Runs `then` once the change events of the last moment are in and applied (at once without a
    // feed): a grace after the gateway is open, at most a cap. A write refused as gone is told
    // after them: the event that tells why the task went may come just after the refusal.
    void whenSettled(std::function<void()> then);
    static constexpr qint64 kSettleGraceMs = 1000;
    static constexpr qint64 kSettleCapMs = 10000;

private:
    // The catch-up read: the list, in full when a batch asked for it.
    [[nodiscard]] static QCoro::Task<void> catchUpRead(QPointer<TaskNotifier> self);
    // One of a batch's readers: takes the next id not yet taken until none is left.
    // `deleted`: the batch's tasks one of whose events said "deleted".
    [[nodiscard]] static QCoro::Task<void> refetchWorker(QPointer<TaskNotifier> self, std::shared_ptr<QStringList> ids,
                                                         std::shared_ptr<qsizetype> next,
                                                         std::shared_ptr<const QSet<QString>> deleted);
    bool isSettled() const;
    // A parent whose children changed elsewhere: its children read again and its counts taken
    // from them, so its row's tree and counts follow.
    [[nodiscard]] static QCoro::Task<void> refreshParent(QPointer<TaskNotifier> self, QString parentId);

    TaskEventsService* _taskEvents = nullptr;
    std::function<std::function<void()>(std::function<void()>)> _onGatewayOpen;
    std::function<void()> _stopTaskEvents;
    std::unique_ptr<GatewayCatchUp<TaskChangedEvent>> _catchUp;
    std::function<void()> _releaseGatewayOpen;
    QList<TaskChangedEvent> _pendingTaskEvents;
    TimerHandle _taskEventTimer;
    bool _needsFullCatchUp = false;
    // Batches being applied.
    int _applying = 0;
    // Task id -> what it was ("task", "goal", ...), for the tasks that left this account's reach.
    QHash<QString, QString> _outOfReach;
    // The same for the tasks deleted elsewhere, so a late edit of one is told why it went nowhere.
    QHash<QString, QString> _deletedElsewhere;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
