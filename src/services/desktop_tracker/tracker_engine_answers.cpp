// Drafts, judgements and what the server or the user changed elsewhere.
#include "services/desktop_tracker/tracker_engine.h"

namespace tolvik {

void TrackerEngine::drafted(const QString& id, const std::optional<TrackerDraftAnswer>& answer)
{
    const auto found = _decisions.live.drafts.find(id);
    if (found == _decisions.live.drafts.end())
        return;
    const TrackerDraftRequest request = found->second;
    _decisions.live.drafts.erase(found);
    if (!answer)
        return;
    TrackerActivity* activity = _list.activityOfBlock(request.clientId);
    if (answer->existingTaskId) {
        const TrackerDecision offered{answer->existingTaskId, false, std::nullopt, {}};
        if (!activity || !_decisions.refuses(*activity, offered))
            _decisions.live.existingOffer = TrackerExistingOffer{*answer->existingTaskId};
        return;
    }
    if (!answer->taskId)
        return;
    const TrackerDecision decision{answer->taskId, false, QStringLiteral("draft"), {}};
    if (activity) {
        if (_decisions.refuses(*activity, decision))
            return;
        activity->decision = decision;
        activity->askAgainAt.reset();
        _decisions.followParent(*activity);
        _list.markDirty();
    }
    if (_spans.live.stretch && _spans.live.stretch->id == request.clientId)
        _spans.live.stretch->draftId = answer->taskId;
}

void TrackerEngine::judged(const QString& id, const std::optional<TrackerJudgeAnswer>& answer, Instant now)
{
    const auto found = _decisions.live.judges.find(id);
    if (found == _decisions.live.judges.end())
        return;
    const QString activityId = found->second.activityId;
    _decisions.live.judges.erase(found);
    TrackerActivity* activity = _list.find(activityId);
    if (!activity || activity->ended)
        return;
    // Without an answer the activity's own state decides.
    const bool ended = answer ? answer->ended : !activity->hasPrimary();
    if (ended)
        _list.end(*activity, now);
}

void TrackerEngine::serverClosed(const QString& clientId, Instant now, std::optional<Instant> at)
{
    if (_spans.live.stretch && _spans.live.stretch->id == clientId)
        _spans.continueStretch(now, clientId, at.value_or(now), _spans.live.stretch->manual);
    for (Run& run : _agents.live.runs) {
        if (run.block.clientId != clientId || run.block.endedAt)
            continue;
        run.block.endedAt = now;
        run.block.lastActiveAt = now;
    }
}

std::optional<QString> TrackerEngine::blockDropped(const QString& clientId)
{
    TrackerActivity* activity = _list.activityOfBlock(clientId);
    if (!activity)
        return std::nullopt;
    const qsizetype at = activity->run.indexOf(clientId);
    const std::optional<QString> predecessor = at > 0 ? std::optional<QString>(activity->run.at(at - 1)) : std::nullopt;
    activity->run.removeAt(at);
    activity->entryIds.remove(clientId);
    _list.markDirty();
    if (_spans.live.stretch && _spans.live.stretch->resumedFrom == clientId)
        _spans.live.stretch->resumedFrom = predecessor;
    const auto relink = [&](Run& run) {
        if (run.block.resumedFromClientId != clientId)
            return;
        TrackerBlock::Changes changes;
        changes.resumedFromClientId = predecessor;
        changes.clearResumedFrom = !predecessor;
        run.block = run.block.copyWith(changes);
    };
    for (Run& run : _agents.live.runs)
        relink(run);
    for (Run& run : _agents.live.stoppedRuns)
        relink(run);
    return predecessor;
}

void TrackerEngine::taskWithdrawn(const QString& taskId, Instant now, const std::optional<QString>& moveTo, bool rejectedDraft)
{
    const TrackerDecision decision = moveTo ? TrackerDecision{moveTo, false, QStringLiteral("chosen"), {}} : TrackerDecision::undecided();
    // Children hold the task too: an answer naming it must not put any of them back on it.
    if (moveTo != taskId)
        for (TrackerActivity& activity : _list.all())
            if (!activity.ended && !activity.decision.notWork && activity.decision.taskId == taskId)
                activity.refusedTasks.insert(taskId);
    std::vector<TrackerActivity*> withdrawn;
    for (TrackerActivity& activity : _list.all())
        if (!activity.ended && !activity.parentId && !activity.decision.notWork && activity.decision.taskId == taskId)
            withdrawn.push_back(&activity);
    for (TrackerActivity* activity : withdrawn) {
        activity->decision = decision;
        activity->askedEvidence = activity->evidence();
        activity->askAgainAt.reset();
        if (rejectedDraft)
            activity->noDraft = true;
        _decisions.followParent(*activity);
        if (activity->agent)
            for (Run& run : _agents.live.runs)
                if (run.activityId == activity->id && !run.undecided)
                    _agents.moveRun(run, decision);
        _list.markDirty();
        if (_spans.live.stretch && _spans.live.stretch->activityId == activity->id)
            _spans.emitBlock(now);
    }
}

bool TrackerEngine::activitiesDeleted(const QStringList& clientIds, Instant now)
{
    std::vector<TrackerActivity*> deleted;
    for (TrackerActivity& activity : _list.all())
        if (!activity.ended && activity.runHoldsAny(clientIds))
            deleted.push_back(&activity);
    for (TrackerActivity* activity : deleted)
        if (!activity->ended)
            _list.end(*activity, now);
    return !deleted.empty();
}

void TrackerEngine::runReassigned(const QStringList& clientIds, bool notWork, const std::optional<QString>& taskId)
{
    const TrackerDecision decision = notWork ? TrackerDecision{std::nullopt, true, std::nullopt, {}}
                                             : TrackerDecision{taskId, false, QStringLiteral("chosen"), {}};
    for (TrackerActivity& activity : _list.all()) {
        if (!activity.runHoldsAny(clientIds))
            continue;
        activity.decision = decision;
        _decisions.chosen(activity, decision);
        activity.noDraft = true;
        activity.askedEvidence = activity.evidence();
        activity.askAgainAt.reset();
        _decisions.followParent(activity);
        _list.markDirty();
    }
}

} // namespace tolvik
