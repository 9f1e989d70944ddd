// The now-view every surface reads, and the question asked on the return from an absence.
#include "services/desktop_tracker/tracker_engine.h"

namespace tolvik {

qint64 TrackerAwayQuestion::minutes() const
{
    const qint64 seconds = std::max<qint64>(0, to.microsSince(from) / 1000000);
    return (seconds * 2 + 60) / 120;
}

TrackerNow TrackerEngine::now(Instant at) const
{
    TrackerEngine& self = const_cast<TrackerEngine&>(*this);
    TrackerNow view;
    for (const Run& run : _agents.live.runs)
        if (!run.undecided && !run.block.endedAt) {
            view.agentBlock = run.block;
            break;
        }

    const bool trackerShown = (_spans.live.front && _spans.live.front->ignored()) || _spans.live.ownFront.has_value();
    const std::optional<Pending>& watched = (_spans.live.front && _spans.live.front->ignored() && _decisions.live.pendingAside) ? _decisions.live.pendingAside : _decisions.live.pending;
    const std::optional<TrackerResource> front = counts() ? std::optional<TrackerResource>(_spans.resourceOf(*_spans.live.front)) : std::nullopt;
    bool shown = false;
    bool fresh = false;
    std::optional<QString> label;
    const TrackerActivity* owner = nullptr;
    if (watched) {
        shown = trackerShown || (front && front->key() == watched->key && front->state() == watched->state);
        if (shown) {
            view.clockHeldAt = watched->since;
            if (front && front->key() == watched->key) {
                label = front->display();
                owner = self._list.ownerFor(*front);
            }
            fresh = trackerShown || at.microsSince(watched->at) < _timing.settle * 1000000;
        }
    }

    if (_spans.live.front && _spans.live.front->level == TrackerLevel::never && !_spans.live.away)
        view.notTrackedSince = _spans.live.neverSince;

    if (!_spans.live.away)
        view.phase = !_spans.live.stretch ? (view.agentBlock ? TrackerPhase::supervising : TrackerPhase::idle)
                     : !_spans.live.stretch->activityId ? TrackerPhase::workingOut
                                             : TrackerPhase::tracking;
    else
        view.phase = view.agentBlock ? TrackerPhase::supervising : TrackerPhase::away;

    if (shown && _spans.live.stretch) {
        TrackerWatchItem line;
        line.change = !owner && std::any_of(_list.all().begin(), _list.all().end(), [&](const TrackerActivity& activity) {
            return !activity.ended && !activity.agent && activity.entry(watched->key);
        });
        const bool asked = _decisions.live.asking && !_decisions.live.asking->activityId && !_decisions.live.asking->sessionId && _decisions.live.asking->resourceKey == watched->key;
        line.kind = owner ? TrackerWatchKind::returning : (asked || !fresh) ? TrackerWatchKind::judging : TrackerWatchKind::observing;
        line.label = label.value_or(watched->label);
        line.since = watched->since;
        line.clientIds = {_spans.live.stretch->id};
        line.windowKey = watched->key;
        if (line.change)
            line.state = watched->state;
        if (owner) {
            line.taskId = owner->decision.taskId;
            line.notWork = owner->decision.notWork;
        }
        view.watches.push_back(std::move(line));
    }
    for (const TrackerActivity& activity : _list.all()) {
        if (activity.ended || activity.agent || activity.run.isEmpty())
            continue;
        TrackerWatchItem line;
        line.label = labelOf(activity);
        line.clientIds = activity.run;
        if (_decisions.live.asking && _decisions.live.asking->activityId == activity.id) {
            line.kind = TrackerWatchKind::judging;
            line.since = _decisions.live.asking->since;
        } else if (activity.askAgainAt && !activity.decision.taskId && !activity.decision.notWork && _spans.live.stretch
                   && _spans.live.stretch->activityId == activity.id) {
            line.kind = TrackerWatchKind::observing;
            line.since = trackerPlus(*activity.askAgainAt, -_timing.askAgain);
        } else {
            continue;
        }
        view.watches.push_back(std::move(line));
    }
    view.agentDeciding = _agents.agentDeciding();
    if (view.agentDeciding) {
        TrackerWatchItem line;
        line.kind = TrackerWatchKind::judging;
        line.label = view.agentDeciding->label;
        line.since = view.agentDeciding->since;
        line.agent = true;
        view.watches.push_back(std::move(line));
    }

    if (_spans.live.stretch) {
        view.block = _spans.blockOf(*_spans.live.stretch, at);
        view.manual = _spans.live.stretch->manual;
        view.draftId = _spans.live.stretch->draftId;
    }
    if (_spans.live.front && _spans.live.front->level != TrackerLevel::never)
        view.app = _spans.live.front->appName;
    if (_spans.live.front && _spans.live.front->level == TrackerLevel::track)
        view.domain = TrackerPrivacy::domainOf(_spans.live.front->url);
    if (_spans.live.awayQuestion && at.microsSince(_spans.live.awayQuestion->askedAt) < _timing.awayExpiry * 1000000)
        view.awayQuestion = _spans.live.awayQuestion;
    view.existingOffer = _decisions.live.existingOffer;
    if (view.notTrackedSince)
        view.neverCause = _spans.live.privacy.neverCause(_spans.privacyFront(*_spans.live.front));
    view.agentAsk = _agents.agentAsk(at);
    return view;
}

void TrackerEngine::answerAway(bool yes, std::optional<Instant> at)
{
    const std::optional<TrackerAwayQuestion> question = std::exchange(_spans.live.awayQuestion, std::nullopt);
    if (!yes || !question)
        return;
    if (at && at->microsSince(question->askedAt) >= _timing.awayExpiry * 1000000)
        return;
    TrackerBlock block;
    block.clientId = _list.newId();
    block.source = QStringLiteral("activity");
    block.startedAt = question->from;
    block.endedAt = question->to;
    block.lastActiveAt = question->to;
    block.taskId = question->taskId;
    block.reason = QStringLiteral("away_kept");
    _spans.sendBlock(block);
}

std::optional<TrackerUnjudgedInFront> TrackerEngine::unjudgedInFront() const
{
    if (!_spans.live.front)
        return std::nullopt;
    const TrackerUnjudged unjudged = _spans.live.privacy.unjudged(_spans.privacyFront(*_spans.live.front));
    if (!unjudged.app && !unjudged.host)
        return std::nullopt;
    return TrackerUnjudgedInFront{unjudged.app ? std::optional<QString>(_spans.live.front->appId) : std::nullopt, _spans.live.front->appName, unjudged.host};
}

} // namespace tolvik
