#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

#include <deque>
#include <list>
#include <map>

namespace tolvik {

class TrackerEngine;

// Coding-agent runs and the questions asked about them: a block of their own beside the user's
// stretch, placed by asking the server (hook runs) or by what the user works on (the process-only run).
// One part of the engine, made and owned by it; the parts reach each other through it.
class TrackerAgentAsks
{
    friend class TrackerEngine;
    friend class TrackerSpans;
    friend class TrackerDecisions;

public:
    explicit TrackerAgentAsks(TrackerEngine& engine);
    TrackerAgentAsks(const TrackerAgentAsks&) = delete;
    TrackerAgentAsks& operator=(const TrackerAgentAsks&) = delete;

private:
    using Run = TrackerAgentRun;

    TrackerEngine& _e;

    void _moveRun(Run& run, const TrackerDecision& decision, bool wholeRun = false);
    Run* _run(const QString& key);
    bool _anyRunOpen() const;
    TrackerResource _agentResource(const QString& sessionId, const TrackerAgentStart& start) const;
    std::optional<QString> _terminalTitle() const;
    void _askAgent(Run& run);
    void _agentMatched(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer, Instant now);
    void _decideRun(Run& run, TrackerActivity& activity, Instant now);
    void _joinParent(Run& run, TrackerActivity& parent, Instant now);
    void _moveRunOf(const TrackerActivity& activity, const TrackerDecision& decision);
    void _noteAgent(const Run& run, Instant now);
    void _stopRun(Instant at, const QString& key);
    void _reaskAgentIfDue(Instant now);
    std::optional<TrackerAgentDeciding> _agentDeciding() const;
    std::optional<TrackerAgentAsk> _agentAsk(Instant now) const;

    std::map<QString, TrackerMatchRequest> _matches; // agent questions in flight
    std::list<Run> _runs; // in start order
    std::vector<Run> _stoppedRuns; // stopped while their question was in flight
    bool _processAgent = false;
    bool _processDismissed = false;
    std::optional<QString> _agentWindowKey;
    std::optional<Instant> _agentWindowAt;
};

} // namespace tolvik
