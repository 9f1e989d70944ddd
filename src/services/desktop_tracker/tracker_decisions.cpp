// The engine's decisions: the questions to the server, their answers and the fallback.
#include "services/desktop_tracker/tracker_decisions.h"

#include "services/desktop_tracker/tracker_engine.h"

namespace tolvik {

TrackerDecisions::TrackerDecisions(TrackerEngine& engine) : _e(engine) {}

void TrackerDecisions::_judge(const TrackerActivity& activity, const TrackerResource& resource)
{
    // One judgement per activity at a time.
    for (const auto& [id, inFlight] : _judges)
        if (inFlight.activityId == activity.id)
            return;
    TrackerJudgeRequest request;
    request.id = _e._list.newId();
    request.activityId = activity.id;
    request.activity = activity.toJudgeWire();
    request.resource = resource;
    _judges[request.id] = request;
    _requests.push_back(std::move(request));
}

void TrackerDecisions::_ask(Instant now, const TrackerResource& resource, Instant since, const std::optional<QString>& activityId,
                            const std::optional<QString>& lastTaskId)
{
    // Nothing of what the rules now keep private leaves this computer in a question.
    if (_e._spans._resourceLevel(resource) == TrackerLevel::never || !_e.counts())
        return;
    const Instant from = std::min(std::max(since, trackerPlus(now, -_e._timing.recent)), trackerPlus(now, -60));
    TrackerMatchRequest request;
    request.recent = _e._spans._questionSteps(from, now, &request.urls);
    if (_e._spans._front && _e._spans._front->ownApp) {
        request.focusedTaskId = _e._spans._front->taskId;
        request.focusedRoomId = _e._spans._front->roomId;
    }
    request.id = _e._list.newId();
    request.resourceKey = resource.key();
    request.resource = resource;
    request.activities = _e.openActivities(activityId);
    request.activityId = activityId;
    request.since = since;
    request.lastTaskId = lastTaskId;
    request.projectHint = _projectHint;
    _asking = request;
    _requests.push_back(std::move(request));
}

void TrackerDecisions::_askDone(bool answered, Instant now)
{
    if (answered) {
        _askFailures = 0;
        _askAfter.reset();
        return;
    }
    const int n = std::clamp(_askFailures, 0, 10);
    ++_askFailures;
    _askAfter = trackerPlus(now, std::min<qint64>(30ll << n, 600));
}

TrackerDecision TrackerDecisions::_decisionOf(const TrackerMatchAnswer& answer)
{
    TrackerDecision decision;
    if (answer.reason == QStringLiteral("not_work")) {
        decision.notWork = true;
        decision.reason.reset();
    } else {
        decision.taskId = answer.taskId;
        decision.reason = answer.reason;
    }
    decision.suggestions = answer.suggestions;
    return decision;
}

TrackerDecision TrackerDecisions::_fallback() const
{
    if (_e._spans._timers.size() == 1)
        return {_e._spans._timers.first(), false, QStringLiteral("timer"), {}};
    return TrackerDecision::undecided();
}

TrackerActivity* TrackerDecisions::_targetFor(const TrackerDecision& decision)
{
    if (!decision.placed())
        return nullptr;
    TrackerActivity* best = nullptr;
    for (TrackerActivity& activity : _e._list.all()) {
        if (activity.ended || activity.agent || activity.decision.notWork != decision.notWork)
            continue;
        if (!decision.notWork && activity.decision.taskId != decision.taskId)
            continue;
        if (!best || activity.lastFocus > best->lastFocus)
            best = &activity;
    }
    return best;
}

void TrackerDecisions::_assign(TrackerActivity& activity, Instant now)
{
    if (!_e._spans._stretch)
        return;
    _e._spans._stretch->activityId = activity.id;
    _e._spans._stretch->resumedFrom = activity.lastClientId();
    const std::optional<QString> frontKey = _e._spans._front ? std::optional<QString>(_e._spans._resourceOf(*_e._spans._front).key()) : std::nullopt;
    for (const TrackerResource& resource : _e._spans._stretch->resources) {
        if (activity.entry(resource.key()) || resource.key() != frontKey || !_e._list.mayOwn(activity, resource))
            continue;
        activity.own(resource, activity.hasPrimary() ? TrackerRole::secondary : TrackerRole::primary);
    }
    activity.addBlock(_e._spans._stretch->id);
    activity.lastFocus = now;
    _e._list.setLastActivityId(activity.id);
    _e._list.markDirty();
    _e._spans._emit(now);
}

void TrackerDecisions::_switchTo(TrackerActivity& activity, Instant at, Instant now)
{
    if (!_e._spans._stretch)
        return;
    if (_e._spans._spanFrom && *_e._spans._spanFrom < at) {
        _e._spans._closeSpan(at);
        _e._spans._spanFrom = at;
    }
    Stretch old = std::move(*_e._spans._stretch);
    _e._spans._stretch.reset();
    std::vector<std::pair<QString, AppSpans>> moved;
    for (auto& [appId, app] : old.apps) {
        std::vector<TrackerSpan> stay;
        std::vector<TrackerSpan> go;
        for (const TrackerSpan& span : app.spans) {
            if (!(span.second > at))
                stay.push_back(span);
            else if (span.first < at) {
                stay.push_back({span.first, at});
                go.push_back({at, span.second});
            } else
                go.push_back(span);
        }
        app.spans = std::move(stay);
        if (!go.empty())
            moved.push_back({appId, AppSpans{app.name, std::move(go)}});
    }
    std::erase_if(old.apps, [](const auto& app) { return app.second.spans.empty(); });
    _e._spans._send(old, _e._spans._blockOf(old, at, at));

    Stretch next;
    next.id = _e._list.newId();
    next.start = at;
    next.lastActive = at;
    next.activityId = activity.id;
    next.resumedFrom = activity.lastClientId();
    if (_e._spans._front) {
        next.resources.push_back(_e._spans._resourceOf(*_e._spans._front));
        next.resourceKeys.insert(next.resources.back().key());
    }
    next.apps = std::move(moved);
    activity.addBlock(next.id);
    activity.lastFocus = now;
    _e._list.setLastActivityId(activity.id);
    _e._spans._stretch = std::move(next);
    _e._list.markDirty();
    _e._spans._moveAfter(old.id, _e._spans._stretch->id, at);
    for (const TrackerStep& step : _e._spans._steps)
        if (step.endedAt > at)
            _e._spans._noteDetail(_e._spans._stretch->id, step, now);
    if (_e._spans._step)
        _e._spans._noteDetail(_e._spans._stretch->id, *_e._spans._step, now);
    _e._spans._emit(now);
}

void TrackerDecisions::_queueReassign(const QString& entryId, const TrackerDecision& decision, bool wholeRun)
{
    _requests.push_back(TrackerReassignRequest{_e._list.newId(), entryId, decision.taskId, decision.notWork, wholeRun});
}

void TrackerDecisions::_placed(TrackerActivity& activity, const TrackerDecision& decision, Instant now)
{
    activity.decision = decision;
    activity.askAgainAt.reset();
    _followParent(activity);
    _e._list.markDirty();
    const std::optional<QString> lastEntry = activity.lastEntryId();
    if (lastEntry)
        _queueReassign(*lastEntry, decision, true);
    if (_e._spans._stretch && _e._spans._stretch->activityId == activity.id) {
        if (_e._spans._stretch->entryId && _e._spans._stretch->entryId != lastEntry)
            _requestReassign();
        _e._spans._emit(now);
    }
}

void TrackerDecisions::_requestReassign()
{
    if (!_e._spans._stretch || !_e._spans._stretch->entryId)
        return;
    const TrackerActivity* activity = _e._list.find(_e._spans._stretch->activityId);
    if (!activity)
        return;
    _e._spans._stretch->reassignPending = false;
    _queueReassign(*_e._spans._stretch->entryId, activity->decision, activity->run.size() >= 2 || _e._list.hasChildren(*activity));
}

void TrackerDecisions::_askOnceMore(TrackerActivity& activity, Instant now)
{
    if (activity.askedAgain)
        return;
    activity.askedAgain = true;
    activity.askAgainAt = trackerPlus(now, _e._timing.askAgain);
}

void TrackerDecisions::_reasked(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer,
                                const TrackerDecision& decision, Instant now)
{
    TrackerActivity* activity = _e._list.find(request.activityId);
    if (!activity || activity->ended || activity->decision.placed())
        return;
    if (!answer) {
        activity->askedEvidence = 0;
        return;
    }
    if (_refuses(*activity, decision)) {
        activity->askedEvidence = activity->evidence();
        return;
    }
    const bool shared = answer->role == QStringLiteral("shared");
    TrackerActivity* target = shared ? _e._list.find(activity->splitFrom) : nullptr;
    if (!target)
        target = _e._list.find(answer->activityId);
    if (target && target != activity && !target->ended && !target->agent && target->decision.placed()
        && !_refuses(*activity, target->decision)) {
        _merge(*activity, now, *target, answer->role);
        return;
    }
    if (TrackerOwned* owned = activity->entry(request.resourceKey)) {
        owned->judged(request.resource.state());
        if (shared)
            owned->role = TrackerRole::shared;
    }
    _e._list.markDirty();
    if (!decision.placed()) {
        TrackerDecision kept{std::nullopt, false, activity->decision.reason, decision.suggestions};
        activity->decision = kept;
        _askOnceMore(*activity, now);
    } else {
        _placed(*activity, decision, now);
    }
}

void TrackerDecisions::_merge(TrackerActivity& activity, Instant now, TrackerActivity& target, const std::optional<QString>& roleText)
{
    const std::optional<TrackerRole> answered = roleText ? trackerRoleOf(*roleText) : std::nullopt;
    for (const TrackerOwned& owned : activity.resources) {
        const TrackerRole role = answered.value_or(target.hasPrimary() ? TrackerRole::secondary : TrackerRole::primary);
        TrackerOwned& into = target.own(owned.resource, role, true);
        for (const QString& state : owned.states)
            into.judged(state);
    }
    _placed(activity, target.decision, now);
    if (_e._spans._stretch && _e._spans._stretch->activityId == activity.id)
        _switchTo(target, now, now);
    activity.ended = true;
    activity.resources.clear();
    _e._list.markDirty();
}

void TrackerDecisions::_resolveIfDue(Instant now)
{
    if (!_pending || !_e._spans._front || !_e._spans._stretch)
        return;
    const TrackerResource resource = _e._spans._resourceOf(*_e._spans._front);
    if (_pending->key != resource.key() || _pending->state != resource.state())
        return;
    if (now.microsSince(_pending->at) < _e._timing.settle * 1000000)
        return;
    const Instant from = std::max(_pending->since, _e._spans._stretch->start);
    TrackerActivity* stretchActivity = _e._list.find(_e._spans._stretch->activityId);
    const auto placeOn = [&](TrackerActivity& activity) {
        if (!_e._spans._stretch->activityId)
            _assign(activity, now);
        else if (_e._spans._stretch->activityId != activity.id)
            _switchTo(activity, from, now);
    };

    if (TrackerActivity* owner = _e._list.ownerFor(resource)) {
        _pending.reset();
        if (owner == stretchActivity)
            return;
        const TrackerOwned* owned = owner->entry(resource.key());
        if (stretchActivity && owned && owned->role == TrackerRole::shared) {
            stretchActivity->own(resource, TrackerRole::shared);
            _e._list.markDirty();
            return;
        }
        placeOn(*owner);
        return;
    }
    if (const std::optional<QString> pane = _e._list.paneTaskOf(resource.key())) {
        _pending.reset();
        const TrackerDecision decision{*pane, false, QStringLiteral("inside"), {}};
        TrackerActivity* activity = _targetFor(decision);
        if (!activity)
            activity = &_e._list.newActivity(decision, now);
        activity->own(resource, TrackerRole::secondary, true);
        _e._list.markDirty();
        placeOn(*activity);
        return;
    }
    if (_asking)
        return;
    if (_e._spans._privacy.isPersonalRepo(_e._spans._front->repo)) {
        TrackerActivity& personal = _e._list.newActivity(TrackerDecision::notWorkDecision(), now);
        personal.own(resource, TrackerRole::primary, true);
        _pending.reset();
        placeOn(personal);
        return;
    }
    if (!_e._list.windowOwners(resource.key()).empty()) {
        if (_mayAsk(now)) {
            const std::optional<TrackerDecision> current = _e.currentDecision();
            _ask(now, resource, stretchActivity ? from : _e._spans._stretch->start, std::nullopt, current ? current->taskId : std::nullopt);
            return;
        }
        if (!stretchActivity) {
            _pending.reset();
            TrackerActivity& activity = _e._list.newActivity(TrackerDecision::undecided(), now);
            activity.own(resource, TrackerRole::primary);
            _assign(activity, now);
        }
        return;
    }
    _pending.reset();
    TrackerActivity& activity = _e._list.newActivity(TrackerDecision::undecided(), now);
    activity.own(resource, TrackerRole::primary, true);
    activity.splitFrom = _e._spans._stretch->activityId;
    placeOn(activity);
    if (_mayAsk(now) && _e._spans._stretch) {
        activity.askedEvidence = activity.evidence();
        _ask(now, resource, _e._spans._stretch->start, activity.id);
    }
}

void TrackerDecisions::_reaskIfDue(Instant now)
{
    if (_asking || _pending || !_mayAsk(now) || !_e._spans._stretch || !_e._spans._front)
        return;
    TrackerActivity* activity = _e._list.find(_e._spans._stretch->activityId);
    if (!activity || activity->decision.placed() || activity->resources.empty())
        return;
    const bool due = activity->askAgainAt && !(now < *activity->askAgainAt);
    if (!due && activity->evidence() <= activity->askedEvidence)
        return;
    if (now.microsSince(_e._spans._stretch->start) < 60ll * 1000000)
        return;
    const QString frontKey = _e._spans._resourceOf(*_e._spans._front).key();
    const TrackerOwned* owned = activity->entry(frontKey);
    const TrackerResource resource = owned ? owned->resource : activity->resources.back().resource;
    activity->askedEvidence = activity->evidence();
    activity->askAgainAt.reset();
    _ask(now, resource, _e._spans._stretch->start, activity->id);
}

void TrackerDecisions::_draftIfDue(Instant now)
{
    if (!_e._spans._stretch || !_e._spans._stretch->entryId)
        return;
    TrackerActivity* activity = _e._list.find(_e._spans._stretch->activityId);
    if (!activity || activity->noDraft || activity->decision.placed())
        return;
    if (now.microsSince(_e._spans._stretch->start) < _e._timing.draftAfter * 1000000)
        return;
    activity->noDraft = true;
    TrackerDraftRequest request;
    request.id = _e._list.newId();
    request.clientId = _e._spans._stretch->id;
    request.entryIds = {*_e._spans._stretch->entryId};
    request.recent = _e._spans._questionSteps(_e._spans._stretch->start, now, nullptr);
    _drafts[request.id] = request;
    _requests.push_back(std::move(request));
}

void TrackerDecisions::_followParent(const TrackerActivity& parent)
{
    if (parent.agent)
        return;
    for (TrackerActivity& child : _e._list.all()) {
        if (child.ended || child.parentId != parent.id)
            continue;
        if (child.decision.sameAs(parent.decision) && child.decision.reason == parent.decision.reason)
            continue;
        child.decision = parent.decision;
        _e._list.markDirty();
        for (Run& run : _e._agents._runs)
            if (run.activityId == child.id && !run.undecided)
                _e._agents._moveRun(run, child.decision);
    }
}

bool TrackerDecisions::_refuses(const TrackerActivity& activity, const TrackerDecision& decision)
{
    return !decision.notWork && decision.taskId && activity.refusedTasks.contains(*decision.taskId);
}

void TrackerDecisions::_chosen(TrackerActivity& activity, const TrackerDecision& decision)
{
    // The user's own choice of a task the server refused earlier is the user's to make.
    if (decision.taskId)
        activity.refusedTasks.remove(*decision.taskId);
}

} // namespace tolvik
