#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

namespace tolvik {

// Coding-agent runs and the questions asked about them: a block of their own beside the user's
// stretch, placed by asking the server (hook runs) or by what the user works on (the process-only run).
// One part of the engine, made and owned by it; it reaches the other parts through `TrackerParts`.
class TrackerAgentAsks
{
public:
    using Run = TrackerAgentRun;

    explicit TrackerAgentAsks(TrackerParts parts);
    TrackerAgentAsks(const TrackerAgentAsks&) = delete;
    TrackerAgentAsks& operator=(const TrackerAgentAsks&) = delete;

    void moveRun(Run& run, const TrackerDecision& decision, bool wholeRun = false);
    Run* runOf(const QString& key);
    bool anyRunOpen() const;
    TrackerResource agentResource(const QString& sessionId, const TrackerAgentStart& start) const;
    void askAgent(Run& run);
    void agentMatched(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer, Instant now);
    void decideRun(Run& run, TrackerActivity& activity, Instant now);
    void stopRun(Instant at, const QString& key);
    void reaskAgentIfDue(Instant now);
    std::optional<TrackerAgentDeciding> agentDeciding() const;
    std::optional<TrackerAgentAsk> agentAsk(Instant now) const;

    TrackerAgentsLive live;

private:
    std::optional<QString> _terminalTitle() const;
    void _joinParent(Run& run, TrackerActivity& parent, Instant now);
    void _moveRunOf(const TrackerActivity& activity, const TrackerDecision& decision);
    void _noteAgent(const Run& run, Instant now);

    TrackerParts _p;
};

} // namespace tolvik
