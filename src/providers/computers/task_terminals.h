#pragma once

#include "models/computers/terminal_run.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Preferences;
class Scheduler;
class StateContainer;

struct TaskTerminalsState
{
    // The user whose runs are held; none before the first load.
    std::optional<QString> userId;
    // Task id -> its terminal runs, in the backend's order with runs seen live put first.
    QMap<QString, QList<TerminalRun>> runsByTask;
    // The tasks of runsByTask in the order they were first added.
    QStringList taskOrder;
    // Executions an "execution.attention" event marked as needing the user, with the event's title.
    QSet<QString> attention;
    QMap<QString, QString> attentionTitles;
    // Task id -> the words of its own read's last failure; gone after a good read. The runs shown
    // beside it are the cached ones, if any, never a read's empty list.
    QMap<QString, QString> failures;

    QList<TerminalRun> forTask(const QString& taskId) const { return runsByTask.value(taskId); }
    // The label of the first run (tasks in order, runs in list order) holding the execution.
    std::optional<QString> labelOf(const QString& executionId) const;
    std::optional<TerminalWorkspace> workspaceOf(const QString& executionId) const;
    QString workspaceRevision(const QString& executionId) const;
    // The other live sessions of the execution's task: (latest execution id, run label).
    QList<QPair<QString, QString>> siblingSessions(const QString& executionId) const;
    bool operator==(const TaskTerminalsState&) const = default;
};

// What the store speaks with. The provider gives the window's account's; a test its own.
struct TaskTerminalsDeps
{
    AccessTokenSource tokens;
    // Fixed when the holder is made; none: nobody is signed in and nothing happens.
    std::function<std::optional<QString>()> userId;
    Preferences* preferences = nullptr; // none: nothing is cached
    GatewayCatchUp<InboxEvent>::EventSource events; // the inbox's computer events; none: no live events
    GatewayConnectHook onConnect;                   // every opening of the gateway; none: no gateway
    // With it, a focused task's read that failed in a way that may pass is made again by itself
    // while the holder is watched.
    Scheduler* retries = nullptr;
};

// The terminal runs kept with tasks, per window and user: cached lists at once, then the
// backend's, one shared listing for many tasks and one of its own for the focused task; kept
// current by the computer events and caught up after every gateway opening.
class TaskTerminalsNotifier final : public StateNotifier<TaskTerminalsState>
{
public:
    explicit TaskTerminalsNotifier(TaskTerminalsDeps deps);
    ~TaskTerminalsNotifier() override;

    // Shows the task (cached runs when it has none shown yet) and reads it on its own.
    [[nodiscard]] QCoro::Task<void> load(QString taskId);
    // Shows and reads the tasks neither read nor being read, in one shared listing.
    [[nodiscard]] QCoro::Task<void> loadAll(QStringList taskIds);
    // Files every terminal run of the user's newest listing under its task.
    [[nodiscard]] QCoro::Task<void> loadEverything();
    // None on success, else the text to show; the run is back in place after a failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> remove(QString taskId, QString runId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> restore(QString taskId, QString runId);
    void clearAttention(const QString& executionId);
    // Reads the task again (Retry on its failure).
    [[nodiscard]] QCoro::Task<void> retry(QString taskId);

    static QString cacheKey(const QString& userId, const QString& taskId);

protected:
    void onDispose() override;

private:
    std::optional<QString> userNow() const;
    void resetFor(const QString& userId);
    std::optional<QList<TerminalRun>> cached(const QString& userId, const QString& taskId) const;
    void putAll(const QList<QPair<QString, QList<TerminalRun>>>& lists);
    void persist(const QString& userId, const QStringList& taskIds);
    void replaceRun(const QString& taskId, const TerminalRun& run);
    [[nodiscard]] QCoro::Task<void> runCatchUp();
    [[nodiscard]] QCoro::Task<void> catchUp();
    [[nodiscard]] QCoro::Task<void> read(QString taskId);
    [[nodiscard]] QCoro::Task<void> readAll(QStringList taskIds);
    [[nodiscard]] QCoro::Task<void> apply(InboxEvent event);
    [[nodiscard]] QCoro::Task<void> applyChanged(Json data);

    TaskTerminalsDeps _deps;
    std::optional<QString> _focused;
    std::optional<QString> _pendingTask;
    QStringList _pendingTasks;
    QSet<QString> _requested;
    QSet<QString> _fetched;
    QSet<QString> _inFlight;
    bool _reconnected = false;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
    // Catch-ups asked for and served, to await the one that serves a request.
    quint64 _asked = 0;
    quint64 _served = 0;
    Completer<> _progress;
    std::unique_ptr<FailedReadRetry> _retry; // keyed by task
};

// One per window, rebuilt for each signed-in user.
extern const Provider<TaskTerminalsNotifier> taskTerminalsProvider;

} // namespace tolvik
