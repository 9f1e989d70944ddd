#include "providers/stages/stages_state.h"

#include "providers/session/account_session_provider.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& stagesStateLog()
{
    return logCategory("stages.state");
}

const SubjectStage* stagesStatePlaceIn(const QList<SubjectStage>& places, const QString& groupKey)
{
    for (const SubjectStage& place : places) {
        if (place.group.key == groupKey)
            return &place;
    }
    return nullptr;
}

} // namespace

// The changes of one task in one pipeline that overlap: from the first one sent until the last
// answer. Each change has a number; the newest one decides what shows.
struct StagesNotifier::ChangeRun
{
    int inFlight = 0;
    quint64 newest = 0;
    bool newestRefused = false;
    QList<SubjectStage> firstBefore; // the list when the run began
    QList<SubjectStage> newestShown; // the list the newest change showed
    quint64 accepted = 0;            // the newest accepted change, 0: none yet
    QList<SubjectStage> acceptedShown;
};

QString stageFailureKey(const QString& taskId, const QString& groupKey)
{
    return taskId + QLatin1Char(':') + groupKey;
}

std::optional<StageGroup> findStageGroup(const QHash<QString, QList<StageGroup>>& groupsByTeam,
                                         const QString& groupKey, const std::optional<QString>& teamId)
{
    const auto withKey = [&groupKey](const QList<StageGroup>& groups) -> std::optional<StageGroup> {
        for (const StageGroup& group : groups) {
            if (group.key == groupKey)
                return group;
        }
        return std::nullopt;
    };
    if (teamId) {
        if (const auto found = groupsByTeam.constFind(*teamId); found != groupsByTeam.cend()) {
            if (std::optional<StageGroup> group = withKey(*found))
                return group;
        }
    }
    // A hash has no order of its own: the same answer every time needs one.
    QStringList teams = groupsByTeam.keys();
    std::sort(teams.begin(), teams.end());
    for (const QString& team : teams) {
        if (std::optional<StageGroup> group = withKey(groupsByTeam.value(team)))
            return group;
    }
    return std::nullopt;
}

QList<SubjectStage> stagesRestoredPlace(const QList<SubjectStage>& current, const QList<SubjectStage>& shown,
                                        const QList<SubjectStage>& target, const QString& groupKey)
{
    if (current == shown)
        return target;
    const SubjectStage* wanted = stagesStatePlaceIn(target, groupKey);
    QList<SubjectStage> next;
    bool placed = false;
    for (const SubjectStage& place : current) {
        if (place.group.key != groupKey) {
            next.append(place);
        } else if (!placed && wanted) {
            next.append(*wanted);
            placed = true;
        }
    }
    if (!placed && wanted)
        next.append(*wanted);
    return next;
}

std::optional<QList<StageGroup>> StagesState::groupsOf(const QString& teamId) const
{
    const auto found = groupsByTeam.constFind(teamId);
    if (found == groupsByTeam.cend())
        return std::nullopt;
    return *found;
}

QList<StageGroup> StagesState::taskGroupsFor(const QString& teamId) const
{
    QList<StageGroup> groups;
    for (const StageGroup& group : groupsByTeam.value(teamId)) {
        if (group.appliesToTasks())
            groups.append(group);
    }
    return groups;
}

bool StagesState::hasPendingChange(const QString& taskId) const
{
    const QString prefix = taskId + QLatin1Char(':');
    return std::any_of(pending.cbegin(), pending.cend(), [&prefix](const QString& key) { return key.startsWith(prefix); });
}

StagesNotifier::StagesNotifier(StagesService& service, std::optional<QString> owner, Clock& clock,
                               TerminalMoved terminalMoved, KeptMovesFeed keptMoves, GatewayConnectHook onReconnect,
                               TaskChangesFeed taskChanges, Scheduler* retries)
    : KeyedStateNotifier(StagesState{}), _service(&service), _owner(std::move(owner)), _clock(&clock),
      _terminalMoved(std::move(terminalMoved))
{
    if (_owner && _owner->isEmpty())
        _owner.reset();
    if (retries) {
        _groupsRetry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString& teamId) { spawn(loadGroups(teamId), "stages.groups.retry"); },
            [this](const QString& teamId) {
                return !isDisposed() && listenerCount() > 0 && state().groupsError.contains(teamId);
            });
    }
    // Pipelines asked for while the backend was away are read again once it is back.
    if (onReconnect) {
        QPointer<StagesNotifier> self(this);
        _stopReconnects = onReconnect([self] {
            if (!self || self->isDisposed())
                return;
            const QSet<QString> teams = self->state().groupsNoAnswer;
            for (const QString& teamId : teams)
                spawn(self->loadGroups(teamId), "stages.groups.reconnect");
        });
    }
    if (taskChanges) {
        QPointer<StagesNotifier> self(this);
        // Another client's move (or this account's other window's): the places shown follow it.
        _stopTaskChanges = taskChanges([self](const QString& taskId) {
            if (self && !self->isDisposed() && self->state().taskStages.contains(taskId))
                spawn(self->loadTaskStages(taskId), "stages.task.changed");
        });
    }
    if (keptMoves) {
        QPointer<StagesNotifier> self(this);
        _stopKeptMoves = keptMoves([self](const QString& taskId, bool landed, const Json& answer) {
            if (self && !self->isDisposed())
                self->settleKeptMove(taskId, landed, answer);
        });
    }
}

void StagesNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopTaskChanges, nullptr))
        stop();
    if (auto stop = std::exchange(_stopKeptMoves, nullptr))
        stop();
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_groupsRetry)
        _groupsRetry->stop();
    KeyedStateNotifier::onDispose();
}

void StagesNotifier::settleKeptMove(const QString& taskId, bool landed, const Json& answer)
{
    if (!landed) {
        spawn(loadTaskStages(taskId), "stages.kept-move.refused");
        return;
    }
    const StageSetResult result = StageSetResult::fromJson(answer);
    keepTaskStages(taskId);
    // The move may have set the task's status (into or out of an end stage): its detail follows.
    if ((result.status || result.fromStage) && _terminalMoved)
        _terminalMoved(taskId);
}

StagesNotifier::~StagesNotifier()
{
    if (auto stop = std::exchange(_stopTaskChanges, nullptr))
        stop();
    if (auto stop = std::exchange(_stopKeptMoves, nullptr))
        stop();
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    qDeleteAll(_runs);
    if (!isDisposed())
        dispose();
}

void StagesNotifier::keepTaskStages(const QString& taskId)
{
    const auto found = state().taskStages.constFind(taskId);
    if (!_owner || found == state().taskStages.cend())
        return;
    spawn(_service->writeTaskStagesCache(*_owner, taskId, *found), "stages.cache.task");
}

void StagesNotifier::keepGroups(const QString& teamId)
{
    const auto found = state().groupsByTeam.constFind(teamId);
    if (!_owner || found == state().groupsByTeam.cend())
        return;
    spawn(_service->writeGroupsCache(*_owner, teamId, *found), "stages.cache.groups");
}

QCoro::Task<void> StagesNotifier::loadGroups(QString teamId)
{
    if (!_owner || _loading.contains(teamId))
        co_return;
    const QString owner = *_owner;
    _loading.insert(teamId);
    QPointer<StagesNotifier> self(this);
    StagesService& service = *_service;
    std::exception_ptr failure;
    try {
        if (!state().groupsByTeam.contains(teamId)) {
            auto cached = service.readGroupsCache(owner, teamId);
            std::optional<QList<StageGroup>> groups = co_await std::move(cached);
            if (!self || self->isDisposed())
                co_return;
            if (groups && !state().groupsByTeam.contains(teamId)) {
                StagesState next = state();
                next.groupsByTeam.insert(teamId, std::move(*groups));
                KeyChanges changes;
                changes.note(teamId, StageChange::groups);
                setState(std::move(next), changes);
            }
        }
        auto fetch = service.listGroups(teamId);
        QList<StageGroup> groups = co_await std::move(fetch);
        if (!self || self->isDisposed())
            co_return;
        StagesState next = state();
        next.groupsByTeam.insert(teamId, std::move(groups));
        KeyChanges changes;
        changes.note(teamId, StageChange::groups);
        const bool hadError = next.groupsError.remove(teamId) > 0;
        if (next.groupsNoAnswer.remove(teamId) || hadError)
            changes.note(teamId, StageChange::groupsError);
        setState(std::move(next), changes);
        keepGroups(teamId);
        if (_groupsRetry)
            _groupsRetry->readSucceeded(teamId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(stagesStateLog(), "loading a team's pipelines", QtInfoMsg);
    }
    if (!self || self->isDisposed())
        co_return;
    _loading.remove(teamId);
    if (failure) {
        // What was shown stays; views of a team with nothing to show offer a retry.
        StagesState next = state();
        next.groupsError.insert(teamId, apiErrorMessage(failure, QStringLiteral("Couldn't load the pipelines.")));
        if (gaveNoAnswer(failure))
            next.groupsNoAnswer.insert(teamId);
        else
            next.groupsNoAnswer.remove(teamId);
        KeyChanges changes;
        changes.note(teamId, StageChange::groupsError);
        setState(std::move(next), changes);
        if (_groupsRetry)
            _groupsRetry->readFailed(teamId, failure);
    }
}

QCoro::Task<void> StagesNotifier::loadTaskStages(QString taskId)
{
    if (!_owner)
        co_return;
    const QString owner = *_owner;
    QPointer<StagesNotifier> self(this);
    StagesService& service = *_service;
    try {
        if (!state().taskStages.contains(taskId)) {
            auto cached = service.readTaskStagesCache(owner, taskId);
            std::optional<QList<SubjectStage>> places = co_await std::move(cached);
            if (!self || self->isDisposed())
                co_return;
            if (places && !state().taskStages.contains(taskId)) {
                StagesState next = state();
                next.taskStages.insert(taskId, std::move(*places));
                KeyChanges changes;
                changes.note(taskId, StageChange::taskStages);
                setState(std::move(next), changes);
            }
        }
        auto fetch = service.subjectStages(taskId);
        QList<SubjectStage> places = co_await std::move(fetch);
        if (!self || self->isDisposed())
            co_return;
        // A change of this task is on its way: the answer may predate it.
        if (state().hasPendingChange(taskId))
            co_return;
        StagesState next = state();
        next.taskStages.insert(taskId, std::move(places));
        KeyChanges changes;
        changes.note(taskId, StageChange::taskStages);
        setState(std::move(next), changes);
        keepTaskStages(taskId);
    } catch (...) {
        logCaughtFailure(stagesStateLog(), "loading a task's stages", QtInfoMsg);
    }
}

QCoro::Task<std::optional<StageSetResult>> StagesNotifier::setTaskStage(QString taskId, StageGroup group,
                                                                       QString stage)
{
    const QString key = stageFailureKey(taskId, group.key);
    const QList<SubjectStage> before = state().taskStages.value(taskId);
    const QList<SubjectStage> shown = withStage(before, group, stage, _clock->now());
    ChangeRun*& run = _runs[key];
    if (!run) {
        run = new ChangeRun;
        run->firstBefore = before;
    }
    const quint64 change = _nextChange++;
    ++run->inFlight;
    run->newest = change;
    run->newestRefused = false;
    run->newestShown = shown;
    {
        StagesState next = state();
        next.taskStages.insert(taskId, shown);
        next.pending.insert(key);
        KeyChanges changes;
        changes.note(taskId, StageChange::taskStages | StageChange::pending);
        if (next.failures.remove(key) > 0)
            changes.note(taskId, StageChange::failures);
        setState(std::move(next), changes);
    }

    QPointer<StagesNotifier> self(this);
    std::optional<StageSetResult> result;
    std::exception_ptr failure;
    try {
        auto sending = _service->setStage(group.key, stage, taskId, group.teamId);
        result = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(stagesStateLog(), "changing a task's stage", QtInfoMsg);
    }
    // A holder gone meanwhile (its account left) shows nothing more and calls nobody back.
    if (!self || self->isDisposed())
        co_return result;

    ChangeRun* current = _runs.value(key);
    Q_ASSERT(current);
    StagesState next = state();
    KeyChanges changes;
    const QList<SubjectStage> now = next.taskStages.value(taskId);
    if (result) {
        if (change > current->accepted) {
            current->accepted = change;
            current->acceptedShown = shown;
        }
        // The newest change was refused while this older one was on its way: the backend holds this one.
        if (current->newestRefused && current->accepted == change) {
            next.taskStages.insert(taskId, stagesRestoredPlace(now, current->newestShown, shown, group.key));
            current->newestShown = shown;
            changes.note(taskId, StageChange::taskStages);
        }
    } else if (change == current->newest) {
        const QList<SubjectStage>& target = current->accepted ? current->acceptedShown : current->firstBefore;
        const QList<SubjectStage> restored = stagesRestoredPlace(now, current->newestShown, target, group.key);
        current->newestRefused = true;
        current->newestShown = restored;
        next.taskStages.insert(taskId, restored);
        next.failures.insert(key, StageFailure{stage, apiErrorMessage(failure, QStringLiteral("Couldn't change the stage."))});
        changes.note(taskId, StageChange::taskStages | StageChange::failures);
    }
    if (--current->inFlight == 0) {
        delete current;
        _runs.remove(key);
        next.pending.remove(key);
        changes.note(taskId, StageChange::pending);
    }
    setState(std::move(next), changes);
    if (!result)
        co_return std::nullopt;
    keepTaskStages(taskId);
    if (result->kept)
        co_return result; // its answer comes when it lands (settleKeptMove)
    const bool entersOrLeavesEnd =
        group.isTerminal(stage) || (result->fromStage && group.isTerminal(*result->fromStage));
    if (entersOrLeavesEnd && _terminalMoved)
        _terminalMoved(taskId);
    co_return result;
}

void StagesNotifier::noteTaskStage(const QString& taskId, const StageGroup& group, const QString& stage)
{
    StagesState next = state();
    next.taskStages.insert(taskId, withStage(next.taskStages.value(taskId), group, stage, _clock->now()));
    KeyChanges changes;
    changes.note(taskId, StageChange::taskStages);
    setState(std::move(next), changes);
    keepTaskStages(taskId);
}

QCoro::Task<StageGroup> StagesNotifier::defineGroup(QString key, QString name, QList<StageDefinition> stages,
                                                    QString teamId, QStringList terminalStages, bool update)
{
    QPointer<StagesNotifier> self(this);
    auto define = _service->defineGroup(std::move(key), std::move(name), std::move(stages), teamId,
                                        std::move(terminalStages), update);
    StageGroup saved = co_await std::move(define);
    if (!self || self->isDisposed())
        co_return saved;
    StagesState next = state();
    QList<StageGroup> groups = next.groupsByTeam.value(teamId);
    const auto same = std::find_if(groups.begin(), groups.end(),
                                   [&saved](const StageGroup& group) { return group.key == saved.key; });
    if (same != groups.end())
        *same = saved;
    else
        groups.append(saved);
    next.groupsByTeam.insert(teamId, std::move(groups));
    KeyChanges changes;
    changes.note(teamId, StageChange::groups);
    setState(std::move(next), changes);
    keepGroups(teamId);
    co_return saved;
}

} // namespace tolvik
