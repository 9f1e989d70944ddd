#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

#include <deque>
#include <list>
#include <map>

namespace tolvik {

class TrackerEngine;

// Which task the work in front belongs to: the questions to the server (match, judge, draft,
// reassign), their answers, the settling resource and the fallback after failures.
// One part of the engine, made and owned by it; the parts reach each other through it.
class TrackerDecisions
{
    friend class TrackerEngine;
    friend class TrackerSpans;
    friend class TrackerAgentAsks;

public:
    explicit TrackerDecisions(TrackerEngine& engine);
    TrackerDecisions(const TrackerDecisions&) = delete;
    TrackerDecisions& operator=(const TrackerDecisions&) = delete;

private:
    using Run = TrackerAgentRun;
    using Stretch = TrackerEngineStretch;
    using AppSpans = TrackerEngineAppSpans;
    using Pending = TrackerEnginePending;

    TrackerEngine& _e;

    void _ask(Instant now, const TrackerResource& resource, Instant since, const std::optional<QString>& activityId = std::nullopt,
              const std::optional<QString>& lastTaskId = std::nullopt);
    void _askDone(bool answered, Instant now);
    bool _mayAsk(Instant now) const { return !_askAfter || !(now < *_askAfter); }
    static TrackerDecision _decisionOf(const TrackerMatchAnswer& answer);
    TrackerDecision _fallback() const;
    TrackerActivity* _targetFor(const TrackerDecision& decision);
    void _assign(TrackerActivity& activity, Instant now);
    void _switchTo(TrackerActivity& activity, Instant at, Instant now);
    void _placed(TrackerActivity& activity, const TrackerDecision& decision, Instant now);
    void _requestReassign();
    void _askOnceMore(TrackerActivity& activity, Instant now);
    void _reasked(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer,
                  const TrackerDecision& decision, Instant now);
    void _merge(TrackerActivity& activity, Instant now, TrackerActivity& target, const std::optional<QString>& role);
    void _resolveIfDue(Instant now);
    void _reaskIfDue(Instant now);
    void _judge(const TrackerActivity& activity, const TrackerResource& resource);
    void _queueReassign(const QString& entryId, const TrackerDecision& decision, bool wholeRun);

    // An answer never puts an activity back on a task the server refused for it.
    static bool _refuses(const TrackerActivity& activity, const TrackerDecision& decision);
    static void _chosen(TrackerActivity& activity, const TrackerDecision& decision);
    void _draftIfDue(Instant now);
    void _followParent(const TrackerActivity& activity);

    std::optional<Pending> _pending;
    std::optional<Pending> _pendingAside;
    std::vector<TrackerRequest> _requests;
    std::optional<TrackerMatchRequest> _asking;
    std::map<QString, TrackerJudgeRequest> _judges;
    std::map<QString, TrackerDraftRequest> _drafts;
    std::optional<TrackerExistingOffer> _existingOffer;
    std::optional<QString> _projectHint;
    int _askFailures = 0;
    std::optional<Instant> _askAfter;
};

} // namespace tolvik
