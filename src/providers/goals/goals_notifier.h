#pragma once

#include "models/goals/goal_detail.h"
#include "models/goals/goal_list_query.h"
#include "models/goals/goal_strategy.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_changed_event.h"
#include "providers/goals/goals_state.h"
#include "providers/session/session_services.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class GoalsService;
class StateContainer;
struct GoalUpdate;
struct PublishedGoal;
enum class GoalReviewDecision;

// A refused draft start or publish; what() is the sentence the screen shows.
class GoalRefused : public std::runtime_error
{
public:
    explicit GoalRefused(const QString& sentence);
    QString sentence() const { return QString::fromUtf8(what()); }
};

// The task store or the backend refused to move a task under or out of a goal.
class GoalLinkRefused : public std::runtime_error
{
public:
    GoalLinkRefused() : std::runtime_error("the goal link was refused") {}
};

// Renames a goal's task: none when saved, else the sentence to show.
using GoalRenamer = std::function<QCoro::Task<std::optional<QString>>(QString goalId, QString title)>;
// Links (or unlinks) a task under a goal; completes with the moved task, fails with GoalLinkRefused.
using GoalChildLinker =
    std::function<QCoro::Task<Task>(QString taskId, QString goalId, std::optional<TaskParentLink> goal, bool linked)>;

// What a goals list gives to start a draft in it.
struct GoalDraftInput
{
    GoalListQuery query;
    GoalHorizon horizon = GoalHorizon::quarter;
    std::optional<QString> startDate;
    std::optional<QString> dueDate;
    QStringList groupIds;
};

struct GoalsNotifierDeps
{
    GoalsService* service = nullptr; // required
    std::optional<QString> userId;   // none: signed out, nothing is read
    GoalRenamer renamer;             // empty: renames are refused
    GoalChildLinker childLinker;     // empty: linking changes nothing
    // Subscribes to the task changes; answers the unsubscriber. Empty: no events.
    std::function<std::function<void()>(std::function<void(const TaskChangedEvent&)>)> taskEvents;
    // Registers a hook run after every gateway reconnect; answers its remover. Empty: none.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    Scheduler* scheduler = nullptr; // required
    const Clock* clock = nullptr;   // required
};

// The one holder of the goals feature: the lists and details the screens show, their loads and
// writes, and the rereads that follow reconnects and task changes. Writes change every held copy
// at once and put back the one held before when refused.
class GoalsNotifier final : public KeyedStateNotifier<GoalsState>
{
public:
    static constexpr qint64 kEventBatchMs = 150;
    static constexpr int kRereadWorkers = 4;

    explicit GoalsNotifier(GoalsNotifierDeps deps);
    ~GoalsNotifier() override;

    const std::optional<QString>& userId() const { return _userId; }

    // ---- lists ----
    // Disk snapshot first, then the backend's first page; never fails.
    [[nodiscard]] QCoro::Task<void> loadList(GoalListQuery query);
    // The next page; a sentence for the user when it failed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> loadMoreList(QString listKey);

    // ---- details ----
    [[nodiscard]] QCoro::Task<void> loadGoal(QString goalId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> loadMoreChildren(QString goalId);
    // Local only: the child's stage in that group (the board sends the change itself).
    void applyChildStage(const QString& goalId, const QString& taskId, const QString& groupKey, const QString& stage,
                         bool isTerminal);
    // Shows the task under (or out of) the goal at once and asks the linker; a refusal puts the
    // children back and answers a sentence naming `goalTitle` when given, else the task.
    [[nodiscard]] QCoro::Task<std::optional<QString>> setChildLinked(QString goalId, Task task, bool linked,
                                                                     std::optional<QString> goalTitle = std::nullopt);
    // Applies `change` to every held copy of the goal (lists, details and their planning sections).
    void mapGoal(const QString& goalId, const std::function<Goal(const Goal&)>& change);
    std::optional<Goal> heldGoal(const QString& goalId) const { return state().heldGoal(goalId); }

    // ---- writes ----
    // Throws GoalRefused; the placeholder heads the list meanwhile.
    [[nodiscard]] QCoro::Task<Goal> startDraft(GoalDraftInput input);
    // Creates "New goal" at once and asks its page to focus the title; failures pass through.
    [[nodiscard]] QCoro::Task<Goal> createGoalNow(std::optional<QString> teamId);
    void clearTitleFocus();
    [[nodiscard]] QCoro::Task<std::optional<QString>> renameGoal(QString goalId, QString title);
    [[nodiscard]] QCoro::Task<std::optional<QString>> retryRename(QString goalId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> updateGoal(QString goalId, GoalUpdate update,
                                                                 std::function<Goal(const Goal&)> change);
    [[nodiscard]] QCoro::Task<std::optional<QString>> recordMetric(QString goalId, double value);
    // Throws GoalRefused.
    [[nodiscard]] QCoro::Task<PublishedGoal> publishGoal(QString goalId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> reviewGoal(QString goalId, GoalReviewDecision decision,
                                                                 QString reason);
    [[nodiscard]] QCoro::Task<std::optional<QString>> decideStrategy(QString strategyId, StrategyDecisionKind kind,
                                                                     QString reason);
    [[nodiscard]] QCoro::Task<std::optional<QString>> recordStrategyResult(QString strategyId, QString evidence,
                                                                           StrategyInterpretation interpretation,
                                                                           QString result);
    // What a screen shows for a failed goal read or write: the connection sentence, the backend's
    // own words for a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    // One page of the strategy's history, newest first; failures reach the caller.
    [[nodiscard]] QCoro::Task<StrategyHistoryPage> strategyHistory(QString strategyId,
                                                                   std::optional<QString> cursor = std::nullopt);

    // ---- rereads (run by reconnects, task changes and, after a failed list read that may pass,
    // by the list's own retry; public for their callers and tests) ----
    void rereadAll();
    // Events are gathered for kEventBatchMs and planned together.
    void queueTaskEvent(const TaskChangedEvent& event);
    // How many rereads of each key ran (keys "query:<list key>" and "goal:<id>").
    qint64 rereadRuns(const QString& rereadKey) const { return _rereadRuns.value(rereadKey); }

protected:
    void onDispose() override;

private:
    using Run = std::function<QCoro::Task<void>()>;

    // Ends the timer, the event subscription and the reconnect hook; answers after it are dropped.
    void stopFollowing();
    bool inScope(const QString& listKey) const;
    void setGoalsState(GoalsState next, const KeyChanges& changes);
    void touchList(const QString& key, const GoalListQuery& query);
    void patchList(const QString& key, const std::function<GoalList(const GoalList&)>& change);
    void putCounts(const GoalListQuery& query, const std::optional<QHash<QString, qint64>>& counts,
                   bool onlyIfMissing);
    Goal withUnsavedTitle(const Goal& goal) const;
    std::optional<QString> currentTitle(const QString& goalId) const;
    void putDetail(const QString& goalId, GoalDetail detail, KeyChanges& changes, GoalsState& next) const;
    void setDetailMark(const QString& goalId, bool loading);

    [[nodiscard]] QCoro::Task<void> reread(QString key, Run run);
    void rereadQuery(const QString& listKey);
    void rereadGoal(const QString& goalId);
    // The timed read again after a failure that may pass, keyed "query:<list>" or "goal:<id>".
    void rereadFailed(const QString& retryKey);
    bool failedReadShown(const QString& retryKey) const;
    [[nodiscard]] QCoro::Task<void> withLimit(QStringList ids, std::function<QCoro::Task<void>(QString)> run);
    void rereadAround(const QString& goalId);
    void rereadGroupLists(const QString& goalId, const QStringList& groupIds);
    void applyTaskEvents();

    QString refusal(const QString& prefix, const QString& goalId, const std::exception_ptr& error,
                    const std::optional<Goal>& held = std::nullopt) const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> optimistic(QString goalId, std::function<Goal(const Goal&)> change,
                                                                 std::function<QCoro::Task<void>()> send, QString prefix);
    [[nodiscard]] QCoro::Task<std::optional<QString>> decided(QString goalId, std::function<QCoro::Task<void>()> send,
                                                              QString prefix);
    [[nodiscard]] QCoro::Task<std::optional<QString>> sendRename(QString goalId, QString title);
    void cacheWithDraft(const QString& listKey, const GoalListQuery& query, const Json& created);
    void removeFromList(const QString& listKey, const QString& goalId);

    GoalsService& _service;
    std::optional<QString> _userId;
    GoalRenamer _renamer;
    GoalChildLinker _childLinker;
    Scheduler& _scheduler;
    const Clock& _clock;
    QHash<QString, QString> _unsavedTitles;
    QHash<QString, Json> _rawPages;
    std::function<void()> _stopTaskEvents;
    QList<TaskChangedEvent> _pendingEvents;
    TimerHandle _eventTimer;
    std::function<void()> _removeReconnectHook;
    QHash<QString, bool> _rereads; // key → a rerun is wanted
    QHash<QString, qint64> _rereadRuns;
    // A list or a detail whose read failed in a way that may pass is read again while shown.
    FailedReadRetry _readRetry; // keyed as the rereads are: a list or a goal
    AliveToken _alive;
};

// The window's account's goals holder: kept while no screen watches it, made anew (and the old
// one disposed) when the signed-in user changes.
extern const Provider<GoalsNotifier> goalsProvider;

// The window's account's goals client (one that sends as nobody while signed out).
extern const Provider<AccountServiceNotifier<GoalsService>> goalsServiceProvider;

// The title write of a goal: through the task store when it holds the task, else the task service
// (defined beside the task store, providers/tasks/store/task_goal_writes.cpp).
GoalRenamer goalRenamerFor(StateContainer& container);
// The hierarchy write that puts a task under a goal or takes it out.
GoalChildLinker goalChildLinkerFor(StateContainer& container);

} // namespace tolvik
