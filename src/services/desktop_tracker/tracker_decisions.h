#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

namespace tolvik {

// Which task the work in front belongs to: the questions to the server (match, judge, draft,
// reassign), their answers, the settling resource and the fallback after failures.
// One part of the engine, made and owned by it; it reaches the other parts through `TrackerParts`.
class TrackerDecisions
{
public:
    explicit TrackerDecisions(TrackerParts parts);
    TrackerDecisions(const TrackerDecisions&) = delete;
    TrackerDecisions& operator=(const TrackerDecisions&) = delete;

    void askDone(bool answered, Instant now);
    bool mayAsk(Instant now) const { return !_askAfter || !(now < *_askAfter); }
    static TrackerDecision decisionOf(const TrackerMatchAnswer& answer);
    TrackerDecision fallback() const;
    TrackerActivity* targetFor(const TrackerDecision& decision);
    void assign(TrackerActivity& activity, Instant now);
    void switchTo(TrackerActivity& activity, Instant at, Instant now);
    void placed(TrackerActivity& activity, const TrackerDecision& decision, Instant now);
    void requestReassign();
    void askOnceMore(TrackerActivity& activity, Instant now);
    void reasked(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer,
                 const TrackerDecision& decision, Instant now);
    void resolveIfDue(Instant now);
    void reaskIfDue(Instant now);
    void judge(const TrackerActivity& activity, const TrackerResource& resource);
    void queueReassign(const QString& entryId, const TrackerDecision& decision, bool wholeRun);

    // An answer never puts an activity back on a task the server refused for it.
    static bool refuses(const TrackerActivity& activity, const TrackerDecision& decision);
    static void chosen(TrackerActivity& activity, const TrackerDecision& decision);
    void draftIfDue(Instant now);
    void followParent(const TrackerActivity& activity);

    TrackerDecisionsLive live;

private:
    using Run = TrackerAgentRun;
    using Stretch = TrackerEngineStretch;
    using AppSpans = TrackerEngineAppSpans;
    using Pending = TrackerEnginePending;

    void _ask(Instant now, const TrackerResource& resource, Instant since, const std::optional<QString>& activityId = std::nullopt,
              const std::optional<QString>& lastTaskId = std::nullopt);
    void _merge(TrackerActivity& activity, Instant now, TrackerActivity& target, const std::optional<QString>& role);

    TrackerParts _p;
    int _askFailures = 0;
    std::optional<Instant> _askAfter;
};

} // namespace tolvik
