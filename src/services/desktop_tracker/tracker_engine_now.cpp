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
    for (const Run& run : _agents._runs)
        if (!run.undecided && !run.block.endedAt) {
            view.agentBlock = run.block;
            break;
        }

    const bool trackerShown = (_spans._front && _spans._front->ignored()) || _spans._ownFront.has_value();
    const std::optional<Pending>& watched = (_spans._front && _spans._front->ignored() && _decisions._pendingAside) ? _decisions._pendingAside : _decisions._pending;
    const std::optional<TrackerResource> front = counts() ? std::optional<TrackerResource>(_spans._resourceOf(*_spans._front)) : std::nullopt;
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

    if (_spans._front && _spans._front->level == TrackerLevel::never && !_spans._away)
        view.notTrackedSince = _spans._neverSince;

    if (!_spans._away)
        view.phase = !_spans._stretch ? (view.agentBlock ? TrackerPhase::supervising : TrackerPhase::idle)
                     : !_spans._stretch->activityId ? TrackerPhase::workingOut
                                             : TrackerPhase::tracking;
    else
        view.phase = view.agentBlock ? TrackerPhase::supervising : TrackerPhase::away;

    if (shown && _spans._stretch) {
        TrackerWatchItem line;
        line.change = !owner && std::any_of(_list.all().begin(), _list.all().end(), [&](const TrackerActivity& activity) {
            return !activity.ended && !activity.agent && activity.entry(watched->key);
        });
        const bool asked = _decisions._asking && !_decisions._asking->activityId && !_decisions._asking->sessionId && _decisions._asking->resourceKey == watched->key;
        line.kind = owner ? TrackerWatchKind::returning : (asked || !fresh) ? TrackerWatchKind::judging : TrackerWatchKind::observing;
        line.label = label.value_or(watched->label);
        line.since = watched->since;
        line.clientIds = {_spans._stretch->id};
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
        if (_decisions._asking && _decisions._asking->activityId == activity.id) {
            line.kind = TrackerWatchKind::judging;
            line.since = _decisions._asking->since;
        } else if (activity.askAgainAt && !activity.decision.taskId && !activity.decision.notWork && _spans._stretch
                   && _spans._stretch->activityId == activity.id) {
            line.kind = TrackerWatchKind::observing;
            line.since = trackerPlus(*activity.askAgainAt, -_timing.askAgain);
        } else {
            continue;
        }
        view.watches.push_back(std::move(line));
    }
    view.agentDeciding = _agents._agentDeciding();
    if (view.agentDeciding) {
        TrackerWatchItem line;
        line.kind = TrackerWatchKind::judging;
        line.label = view.agentDeciding->label;
        line.since = view.agentDeciding->since;
        line.agent = true;
        view.watches.push_back(std::move(line));
    }

    if (_spans._stretch) {
        view.block = _spans._blockOf(*_spans._stretch, at);
        view.manual = _spans._stretch->manual;
        view.draftId = _spans._stretch->draftId;
    }
    if (_spans._front && _spans._front->level != TrackerLevel::never)
        view.app = _spans._front->appName;
    if (_spans._front && _spans._front->level == TrackerLevel::track)
        view.domain = TrackerPrivacy::domainOf(_spans._front->url);
    if (_spans._awayQuestion && at.microsSince(_spans._awayQuestion->askedAt) < _timing.awayExpiry * 1000000)
        view.awayQuestion = _spans._awayQuestion;
    view.existingOffer = _decisions._existingOffer;
    if (view.notTrackedSince)
        view.neverCause = _spans._privacy.neverCause(_spans._privacyFront(*_spans._front));
    view.agentAsk = _agents._agentAsk(at);
    return view;
}

void TrackerEngine::answerAway(bool yes, std::optional<Instant> at)
{
    const std::optional<TrackerAwayQuestion> question = std::exchange(_spans._awayQuestion, std::nullopt);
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
    _spans._onBlock(block);
}

std::optional<TrackerUnjudgedInFront> TrackerEngine::unjudgedInFront() const
{
    if (!_spans._front)
        return std::nullopt;
    const TrackerUnjudged unjudged = _spans._privacy.unjudged(_spans._privacyFront(*_spans._front));
    if (!unjudged.app && !unjudged.host)
        return std::nullopt;
    return TrackerUnjudgedInFront{unjudged.app ? std::optional<QString>(_spans._front->appId) : std::nullopt, _spans._front->appName, unjudged.host};
}

} // namespace tolvik
