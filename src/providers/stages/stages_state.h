#pragma once

#include "models/stages/stage_group.h"
#include "models/stages/subject_stage.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;

class Clock;
class FailedReadRetry;
class Scheduler;
class StagesService;

// The last refused stage change of a task in one pipeline.
struct StageFailure
{
    QString stage; // the stage asked for
    QString message;
    bool operator==(const StageFailure&) const = default;
};

// The key of a task's change in one pipeline: task id, ":", group key.
QString stageFailureKey(const QString& taskId, const QString& groupKey);

// What a delivery of the stages holder changed: team ids for the pipelines and their failures,
// task ids for the rest.
namespace StageChange {
enum : ChangeFields {
    groups = 1u << 0,      // groupsByTeam of the team
    groupsError = 1u << 1, // groupsError of the team
    taskStages = 1u << 2,  // taskStages of the task
    pending = 1u << 3,     // a pending key of the task
    failures = 1u << 4,    // a failure of the task
};
}

struct StagesState
{
    // A team is absent until its pipelines were painted from the cache or loaded; an empty list
    // means it has none.
    QHash<QString, QList<StageGroup>> groupsByTeam;
    // A task's places, one per pipeline; absent until known.
    QHash<QString, QList<SubjectStage>> taskStages;
    // Stage changes waiting for the backend, by stageFailureKey.
    QSet<QString> pending;
    QHash<QString, StageFailure> failures;
    // The message of a team's last failed pipelines read, until one succeeds.
    QHash<QString, QString> groupsError;
    // Teams whose last pipelines read got no answer (the backend is away), until one answers.
    QSet<QString> groupsNoAnswer;

    std::optional<QList<StageGroup>> groupsOf(const QString& teamId) const;
    // The team's pipelines that serve tasks, in stored order; empty when none are loaded.
    QList<StageGroup> taskGroupsFor(const QString& teamId) const;
    // Whether a change of the task waits for the backend in any pipeline.
    bool hasPendingChange(const QString& taskId) const;
    // Never loaded and the backend is away: the team's pipelines are not known yet.
    bool groupsNotLoadedOffline(const QString& teamId) const
    {
        return !groupsByTeam.contains(teamId) && groupsNoAnswer.contains(teamId);
    }
    bool operator==(const StagesState&) const = default;
};

// The first pipeline with the key among the team's, else among all teams' (in team id order, so
// the answer is the same every time); none otherwise.
std::optional<StageGroup> findStageGroup(const QHash<QString, QList<StageGroup>>& groupsByTeam,
                                         const QString& groupKey, const std::optional<QString>& teamId);

// The list with the place in the group put back as `target` had it: `target` itself when the list
// is still `shown` (nothing else changed since), else the list with only that group's place
// replaced (removed when `target` has none).
QList<SubjectStage> stagesRestoredPlace(const QList<SubjectStage>& current, const QList<SubjectStage>& shown,
                                        const QList<SubjectStage>& target, const QString& groupKey);

// The signed-in user's pipelines per team and stages per task. Paints from the account's
// snapshots first, then from the backend; changes a task's stage at once, marked pending per task
// and pipeline, and puts it back with the failure when the backend refuses. Everything runs on
// the window's thread and checks that the holder lives after every wait.
class StagesNotifier final : public KeyedStateNotifier<StagesState>
{
public:
    // Called with the task id after a change into or out of a terminal stage was accepted.
    using TerminalMoved = std::function<void(const QString& taskId)>;

    // A stage move kept in the account's write queue settled later: landed with the server's
    // answer, or dropped (refused for good).
    using KeptMoveSettled = std::function<void(const QString& taskId, bool landed, const Json& answer)>;
    // Follows those settlements; gives the call that stops it.
    using KeptMovesFeed = std::function<std::function<void()>(KeptMoveSettled settled)>;
    // Follows the ids of tasks another client (or this one) changed, stage moves among them; gives
    // the call that stops it.
    using TaskChangesFeed = std::function<std::function<void()>(std::function<void(const QString& taskId)> changed)>;

    // `owner` names the caches (none: nobody is signed in, and loads do nothing). `service` and
    // `clock` outlive the holder.
    // `onReconnect` reads again the pipelines whose last read got no answer; `taskChanges` reads
    // again the places of a changed task the holder knows.
    // With `retries`, a team's pipelines whose read failed in a way that may pass are read again
    // while a view shows the holder.
    StagesNotifier(StagesService& service, std::optional<QString> owner, Clock& clock,
                   TerminalMoved terminalMoved = {}, KeptMovesFeed keptMoves = {},
                   GatewayConnectHook onReconnect = {}, TaskChangesFeed taskChanges = {},
                   Scheduler* retries = nullptr);
    ~StagesNotifier() override;

    const std::optional<QString>& owner() const { return _owner; }
    StagesService& service() const { return *_service; }

    // Nothing without an owner or while the team loads already (that caller returns at once).
    // Paints the cached pipelines when the team has none, then loads them; a failure keeps what
    // is shown and records groupsError. Never throws.
    [[nodiscard]] QCoro::Task<void> loadGroups(QString teamId);
    bool isLoading(const QString& teamId) const { return _loading.contains(teamId); }

    // Paints the cached places when the task has none, then loads them; an answer that arrives
    // while a change of the task is pending is dropped. Never throws.
    [[nodiscard]] QCoro::Task<void> loadTaskStages(QString taskId);

    // Shows the stage at once (pending until the answer) and sets it on the backend. The answer,
    // or none when it failed or the holder went meanwhile. Overlapping changes of one task in one
    // pipeline: the key stays pending until the last answer; only the newest change's refusal
    // puts the place back (to the newest accepted change, else to where the first began) and
    // records the failure. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<StageSetResult>> setTaskStage(QString taskId, StageGroup group,
                                                                         QString stage);

    // Records a stage change the backend already made (a task write reported it): no request.
    void noteTaskStage(const QString& taskId, const StageGroup& group, const QString& stage);

    // Saves a pipeline and puts the answer in place of the stored one of its key (or appends it).
    // Failures reach the caller and change nothing.
    [[nodiscard]] QCoro::Task<StageGroup> defineGroup(QString key, QString name, QList<StageDefinition> stages,
                                                      QString teamId, QStringList terminalStages, bool update);

private:
    struct ChangeRun;

    void keepTaskStages(const QString& taskId);
    // A kept move's answer when it lands: the task's detail follows as after an answered move; a
    // dropped one puts the place the backend holds back.
    void settleKeptMove(const QString& taskId, bool landed, const Json& answer);
    void onDispose() override;
    void keepGroups(const QString& teamId);

    StagesService* _service;
    std::optional<QString> _owner;
    Clock* _clock;
    TerminalMoved _terminalMoved;
    std::function<void()> _stopKeptMoves;
    std::function<void()> _stopReconnects;
    std::function<void()> _stopTaskChanges;
    QSet<QString> _loading;
    QHash<QString, ChangeRun*> _runs;
    quint64 _nextChange = 1;
    std::unique_ptr<FailedReadRetry> _groupsRetry; // keyed by team
};

// The window's account's StagesService (nobody's while signed out: it caches nothing).
extern const Provider<ValueNotifier<StagesService*>> stagesServiceProvider;
// The signed-in user's id, none while signed out.
extern const Computed<std::optional<QString>> stagesOwnerIdProvider;
// One holder per account: a new owner gets a fresh, empty one. Its terminal-move callback reloads
// the task's detail when the window's task store holds the task (defined beside the task store).
extern const Provider<StagesNotifier> stagesProvider;
// The settlements of the account's kept stage moves (the holder's feed; beside the task store).
StagesNotifier::KeptMovesFeed keptStageMovesOf(AccountSession& session);
// The account's task changes as the live inbox tells them, followed while the feed is held.
StagesNotifier::TaskChangesFeed taskChangesOf(AccountSession& session);

} // namespace tolvik
