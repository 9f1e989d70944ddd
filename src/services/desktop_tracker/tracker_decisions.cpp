// The engine's decisions: the questions to the server, their answers and the fallback.
#include "services/desktop_tracker/tracker_decisions.h"

#include "services/desktop_tracker/tracker_engine.h"

namespace tolvik {

TrackerDecisions::TrackerDecisions(TrackerParts parts) : _p(parts) {}

void TrackerDecisions::judge(const TrackerActivity& activity, const TrackerResource& resource)
{
    // One judgement per activity at a time.
    for (const auto& [id, inFlight] : live.judges)
        if (inFlight.activityId == activity.id)
            return;
    TrackerJudgeRequest request;
    request.id = _p.list.newId();
    request.activityId = activity.id;
    request.activity = activity.toJudgeWire();
    request.resource = resource;
    live.judges[request.id] = request;
    live.requests.push_back(std::move(request));
}

void TrackerDecisions::_ask(Instant now, const TrackerResource& resource, Instant since, const std::optional<QString>& activityId,
                            const std::optional<QString>& lastTaskId)
{
    // Nothing of what the rules now keep private leaves this computer in a question.
    if (_p.spans.resourceLevel(resource) == TrackerLevel::never || !_p.engine.counts())
        return;
    const Instant from = std::min(std::max(since, trackerPlus(now, -_p.timing.recent)), trackerPlus(now, -60));
    TrackerMatchRequest request;
    request.recent = _p.spans.questionSteps(from, now, &request.urls);
    if (_p.spans.live.front && _p.spans.live.front->ownApp) {
        request.focusedTaskId = _p.spans.live.front->taskId;
        request.focusedRoomId = _p.spans.live.front->roomId;
    }
    request.id = _p.list.newId();
    request.resourceKey = resource.key();
    request.resource = resource;
    request.activities = _p.engine.openActivities(activityId);
    request.activityId = activityId;
    request.since = since;
    request.lastTaskId = lastTaskId;
    request.projectHint = live.projectHint;
    live.asking = request;
    live.requests.push_back(std::move(request));
}

void TrackerDecisions::askDone(bool answered, Instant now)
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

TrackerDecision TrackerDecisions::decisionOf(const TrackerMatchAnswer& answer)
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

TrackerDecision TrackerDecisions::fallback() const
{
    if (_p.spans.live.timers.size() == 1)
        return {_p.spans.live.timers.first(), false, QStringLiteral("timer"), {}};
    return TrackerDecision::undecided();
}

TrackerActivity* TrackerDecisions::targetFor(const TrackerDecision& decision)
{
    if (!decision.placed())
        return nullptr;
    TrackerActivity* best = nullptr;
    for (TrackerActivity& activity : _p.list.all()) {
        if (activity.ended || activity.agent || activity.decision.notWork != decision.notWork)
            continue;
        if (!decision.notWork && activity.decision.taskId != decision.taskId)
            continue;
        if (!best || activity.lastFocus > best->lastFocus)
            best = &activity;
    }
    return best;
}

void TrackerDecisions::assign(TrackerActivity& activity, Instant now)
{
    if (!_p.spans.live.stretch)
        return;
    _p.spans.live.stretch->activityId = activity.id;
    _p.spans.live.stretch->resumedFrom = activity.lastClientId();
    const std::optional<QString> frontKey = _p.spans.live.front ? std::optional<QString>(_p.spans.resourceOf(*_p.spans.live.front).key()) : std::nullopt;
    for (const TrackerResource& resource : _p.spans.live.stretch->resources) {
        if (activity.entry(resource.key()) || resource.key() != frontKey || !_p.list.mayOwn(activity, resource))
            continue;
        activity.own(resource, activity.hasPrimary() ? TrackerRole::secondary : TrackerRole::primary);
    }
    activity.addBlock(_p.spans.live.stretch->id);
    activity.lastFocus = now;
    _p.list.setLastActivityId(activity.id);
    _p.list.markDirty();
    _p.spans.emitBlock(now);
}

void TrackerDecisions::switchTo(TrackerActivity& activity, Instant at, Instant now)
{
    if (!_p.spans.live.stretch)
        return;
    if (_p.spans.live.spanFrom && *_p.spans.live.spanFrom < at) {
        _p.spans.closeSpan(at);
        _p.spans.live.spanFrom = at;
    }
    Stretch old = std::move(*_p.spans.live.stretch);
    _p.spans.live.stretch.reset();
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
    _p.spans.send(old, _p.spans.blockOf(old, at, at));

    Stretch next;
    next.id = _p.list.newId();
    next.start = at;
    next.lastActive = at;
    next.activityId = activity.id;
    next.resumedFrom = activity.lastClientId();
    if (_p.spans.live.front) {
        next.resources.push_back(_p.spans.resourceOf(*_p.spans.live.front));
        next.resourceKeys.insert(next.resources.back().key());
    }
    next.apps = std::move(moved);
    activity.addBlock(next.id);
    activity.lastFocus = now;
    _p.list.setLastActivityId(activity.id);
    _p.spans.live.stretch = std::move(next);
    _p.list.markDirty();
    _p.spans.moveAfter(old.id, _p.spans.live.stretch->id, at);
    for (const TrackerStep& step : _p.spans.live.steps)
        if (step.endedAt > at)
            _p.spans.noteDetail(_p.spans.live.stretch->id, step, now);
    if (_p.spans.live.step)
        _p.spans.noteDetail(_p.spans.live.stretch->id, *_p.spans.live.step, now);
    _p.spans.emitBlock(now);
}

void TrackerDecisions::queueReassign(const QString& entryId, const TrackerDecision& decision, bool wholeRun)
{
    live.requests.push_back(TrackerReassignRequest{_p.list.newId(), entryId, decision.taskId, decision.notWork, wholeRun});
}

void TrackerDecisions::placed(TrackerActivity& activity, const TrackerDecision& decision, Instant now)
{
    activity.decision = decision;
    activity.askAgainAt.reset();
    followParent(activity);
    _p.list.markDirty();
    const std::optional<QString> lastEntry = activity.lastEntryId();
    if (lastEntry)
        queueReassign(*lastEntry, decision, true);
    if (_p.spans.live.stretch && _p.spans.live.stretch->activityId == activity.id) {
        if (_p.spans.live.stretch->entryId && _p.spans.live.stretch->entryId != lastEntry)
            requestReassign();
        _p.spans.emitBlock(now);
    }
}

void TrackerDecisions::requestReassign()
{
    if (!_p.spans.live.stretch || !_p.spans.live.stretch->entryId)
        return;
    const TrackerActivity* activity = _p.list.find(_p.spans.live.stretch->activityId);
    if (!activity)
        return;
    _p.spans.live.stretch->reassignPending = false;
    queueReassign(*_p.spans.live.stretch->entryId, activity->decision, activity->run.size() >= 2 || _p.list.hasChildren(*activity));
}

void TrackerDecisions::askOnceMore(TrackerActivity& activity, Instant now)
{
    if (activity.askedAgain)
        return;
    activity.askedAgain = true;
    activity.askAgainAt = trackerPlus(now, _p.timing.askAgain);
}

void TrackerDecisions::reasked(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer,
                                const TrackerDecision& decision, Instant now)
{
    TrackerActivity* activity = _p.list.find(request.activityId);
    if (!activity || activity->ended || activity->decision.placed())
        return;
    if (!answer) {
        activity->askedEvidence = 0;
        return;
    }
    if (refuses(*activity, decision)) {
        activity->askedEvidence = activity->evidence();
        return;
    }
    const bool shared = answer->role == QStringLiteral("shared");
    TrackerActivity* target = shared ? _p.list.find(activity->splitFrom) : nullptr;
    if (!target)
        target = _p.list.find(answer->activityId);
    if (target && target != activity && !target->ended && !target->agent && target->decision.placed()
        && !refuses(*activity, target->decision)) {
        _merge(*activity, now, *target, answer->role);
        return;
    }
    if (TrackerOwned* owned = activity->entry(request.resourceKey)) {
        owned->judged(request.resource.state());
        if (shared)
            owned->role = TrackerRole::shared;
    }
    _p.list.markDirty();
    if (!decision.placed()) {
        TrackerDecision kept{std::nullopt, false, activity->decision.reason, decision.suggestions};
        activity->decision = kept;
        askOnceMore(*activity, now);
    } else {
        placed(*activity, decision, now);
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
    placed(activity, target.decision, now);
    if (_p.spans.live.stretch && _p.spans.live.stretch->activityId == activity.id)
        switchTo(target, now, now);
    activity.ended = true;
    activity.resources.clear();
    _p.list.markDirty();
}

void TrackerDecisions::resolveIfDue(Instant now)
{
    if (!live.pending || !_p.spans.live.front || !_p.spans.live.stretch)
        return;
    const TrackerResource resource = _p.spans.resourceOf(*_p.spans.live.front);
    if (live.pending->key != resource.key() || live.pending->state != resource.state())
        return;
    if (now.microsSince(live.pending->at) < _p.timing.settle * 1000000)
        return;
    const Instant from = std::max(live.pending->since, _p.spans.live.stretch->start);
    TrackerActivity* stretchActivity = _p.list.find(_p.spans.live.stretch->activityId);
    const auto placeOn = [&](TrackerActivity& activity) {
        if (!_p.spans.live.stretch->activityId)
            assign(activity, now);
        else if (_p.spans.live.stretch->activityId != activity.id)
            switchTo(activity, from, now);
    };

    if (TrackerActivity* owner = _p.list.ownerFor(resource)) {
        live.pending.reset();
        if (owner == stretchActivity)
            return;
        const TrackerOwned* owned = owner->entry(resource.key());
        if (stretchActivity && owned && owned->role == TrackerRole::shared) {
            stretchActivity->own(resource, TrackerRole::shared);
            _p.list.markDirty();
            return;
        }
        placeOn(*owner);
        return;
    }
    if (const std::optional<QString> pane = _p.list.paneTaskOf(resource.key())) {
        live.pending.reset();
        const TrackerDecision decision{*pane, false, QStringLiteral("inside"), {}};
        TrackerActivity* activity = targetFor(decision);
        if (!activity)
            activity = &_p.list.newActivity(decision, now);
        activity->own(resource, TrackerRole::secondary, true);
        _p.list.markDirty();
        placeOn(*activity);
        return;
    }
    if (live.asking)
        return;
    if (_p.spans.live.privacy.isPersonalRepo(_p.spans.live.front->repo)) {
        TrackerActivity& personal = _p.list.newActivity(TrackerDecision::notWorkDecision(), now);
        personal.own(resource, TrackerRole::primary, true);
        live.pending.reset();
        placeOn(personal);
        return;
    }
    if (!_p.list.windowOwners(resource.key()).empty()) {
        if (mayAsk(now)) {
            const std::optional<TrackerDecision> current = _p.engine.currentDecision();
            _ask(now, resource, stretchActivity ? from : _p.spans.live.stretch->start, std::nullopt, current ? current->taskId : std::nullopt);
            return;
        }
        if (!stretchActivity) {
            live.pending.reset();
            TrackerActivity& activity = _p.list.newActivity(TrackerDecision::undecided(), now);
            activity.own(resource, TrackerRole::primary);
            assign(activity, now);
        }
        return;
    }
    live.pending.reset();
    TrackerActivity& activity = _p.list.newActivity(TrackerDecision::undecided(), now);
    activity.own(resource, TrackerRole::primary, true);
    activity.splitFrom = _p.spans.live.stretch->activityId;
    placeOn(activity);
    if (mayAsk(now) && _p.spans.live.stretch) {
        activity.askedEvidence = activity.evidence();
        _ask(now, resource, _p.spans.live.stretch->start, activity.id);
    }
}

void TrackerDecisions::reaskIfDue(Instant now)
{
    if (live.asking || live.pending || !mayAsk(now) || !_p.spans.live.stretch || !_p.spans.live.front)
        return;
    TrackerActivity* activity = _p.list.find(_p.spans.live.stretch->activityId);
    if (!activity || activity->decision.placed() || activity->resources.empty())
        return;
    const bool due = activity->askAgainAt && !(now < *activity->askAgainAt);
    if (!due && activity->evidence() <= activity->askedEvidence)
        return;
    if (now.microsSince(_p.spans.live.stretch->start) < 60ll * 1000000)
        return;
    const QString frontKey = _p.spans.resourceOf(*_p.spans.live.front).key();
    const TrackerOwned* owned = activity->entry(frontKey);
    const TrackerResource resource = owned ? owned->resource : activity->resources.back().resource;
    activity->askedEvidence = activity->evidence();
    activity->askAgainAt.reset();
    _ask(now, resource, _p.spans.live.stretch->start, activity->id);
}

void TrackerDecisions::draftIfDue(Instant now)
{
    if (!_p.spans.live.stretch || !_p.spans.live.stretch->entryId)
        return;
    TrackerActivity* activity = _p.list.find(_p.spans.live.stretch->activityId);
    if (!activity || activity->noDraft || activity->decision.placed())
        return;
    if (now.microsSince(_p.spans.live.stretch->start) < _p.timing.draftAfter * 1000000)
        return;
    activity->noDraft = true;
    TrackerDraftRequest request;
    request.id = _p.list.newId();
    request.clientId = _p.spans.live.stretch->id;
    request.entryIds = {*_p.spans.live.stretch->entryId};
    request.recent = _p.spans.questionSteps(_p.spans.live.stretch->start, now, nullptr);
    live.drafts[request.id] = request;
    live.requests.push_back(std::move(request));
}

void TrackerDecisions::followParent(const TrackerActivity& parent)
{
    if (parent.agent)
        return;
    for (TrackerActivity& child : _p.list.all()) {
        if (child.ended || child.parentId != parent.id)
            continue;
        if (child.decision.sameAs(parent.decision) && child.decision.reason == parent.decision.reason)
            continue;
        child.decision = parent.decision;
        _p.list.markDirty();
        for (Run& run : _p.agents.live.runs)
            if (run.activityId == child.id && !run.undecided)
                _p.agents.moveRun(run, child.decision);
    }
}

bool TrackerDecisions::refuses(const TrackerActivity& activity, const TrackerDecision& decision)
{
    return !decision.notWork && decision.taskId && activity.refusedTasks.contains(*decision.taskId);
}

void TrackerDecisions::chosen(TrackerActivity& activity, const TrackerDecision& decision)
{
    // The user's own choice of a task the server refused earlier is the user's to make.
    if (decision.taskId)
        activity.refusedTasks.remove(*decision.taskId);
}

} // namespace tolvik
