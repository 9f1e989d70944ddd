#pragma once

// The engine's inner records, shared by its parts; nothing outside the engine sees them.
#include "services/desktop_tracker/tracker_engine_types.h"

#include <deque>
#include <list>
#include <map>

namespace tolvik {

std::optional<QString> trackerBlank(const std::optional<QString>& text);
inline Instant trackerPlus(Instant at, qint64 seconds) { return at.plusMicros(seconds * 1000000); }
inline qint64 trackerSecondsBetween(Instant from, Instant to) { return to.microsSince(from) / 1000000; }

// What is in front: the app, its window and page, and the product's own focus.
struct TrackerEngineFront
{
    QString appId;
    QString appName;
    bool ownApp = false;
    std::optional<QString> title;
    std::optional<QString> url;
    bool privateWindow = false;
    std::optional<QString> browser;
    std::optional<QString> profile;
    std::optional<QString> branch;
    std::optional<QString> repo;
    std::optional<QString> taskId;
    std::optional<QString> roomId;
    TrackerLevel level = TrackerLevel::track;

    bool ignored() const { return ownApp && title == QStringLiteral("Tracker"); }
};

// One app's spans within a stretch.
struct TrackerEngineAppSpans
{
    QString name;
    std::vector<TrackerSpan> spans;
};

// The stretch of work being recorded now, sent as one block.
struct TrackerEngineStretch
{
    QString id;
    Instant start;
    Instant lastActive;
    std::vector<std::pair<QString, TrackerEngineAppSpans>> apps; // app id -> spans, in first-seen order
    std::optional<QString> activityId;
    std::optional<QString> resumedFrom;
    std::vector<TrackerResource> resources;
    QSet<QString> resourceKeys; // of `resources`
    std::optional<QString> entryId;
    bool reassignPending = false;
    std::optional<QString> draftId;
    bool manual = false;
    bool sent = false;
    bool backdated = false;

    TrackerEngineAppSpans& app(const QString& appId, const QString& name);
};

// A resource in front waiting to settle before it is asked about.
struct TrackerEnginePending
{
    QString key;
    QString label;
    Instant at;
    QString state;
    Instant since;
};

// An absence while timers ran.
struct TrackerEngineAway
{
    Instant since;
    QStringList timers;
};

// A coding agent's run: its own block beside the user's stretch.
struct TrackerAgentRun
{
    QString key;
    TrackerBlock block;
    std::optional<TrackerResource> resource;
    std::optional<QString> activityId;
    bool undecided = false;
    std::optional<QString> candidateId;
    std::optional<QString> entryId;
    std::optional<QString> asking;
};

// What is in front and for how long, as the spans keep it; the other parts read and set it.
struct TrackerSpansLive
{
    explicit TrackerSpansLive(TrackerPrivacy rules) : privacy(std::move(rules)) {}

    TrackerPrivacy privacy;
    std::optional<TrackerEngineFront> front;
    std::optional<Instant> spanFrom;
    std::optional<TrackerEngineStretch> stretch;
    std::optional<TrackerEngineFront> beforeOwn;
    std::optional<TrackerEngineFront> ownFront;
    std::optional<TrackerEngineAway> away;
    bool locked = false;
    bool mic = false;
    bool media = false;
    std::optional<Instant> heardAt;
    std::optional<Instant> neverSince;
    QStringList timers;
    QSet<QString> held;
    std::deque<TrackerStep> steps;
    std::optional<TrackerStep> step;
    std::optional<TrackerAwayQuestion> awayQuestion;
    std::optional<QString> lastFrontKey;
    bool windowsSeen = false;
};

// The questions in flight and the resource settling, as the decisions keep them.
struct TrackerDecisionsLive
{
    std::optional<TrackerEnginePending> pending;
    std::optional<TrackerEnginePending> pendingAside;
    std::vector<TrackerRequest> requests;
    std::optional<TrackerMatchRequest> asking;
    std::map<QString, TrackerJudgeRequest> judges;
    std::map<QString, TrackerDraftRequest> drafts;
    std::optional<TrackerExistingOffer> existingOffer;
    std::optional<QString> projectHint;
};

// The coding-agent runs and their questions, as the agent asks keep them.
struct TrackerAgentsLive
{
    std::map<QString, TrackerMatchRequest> matches; // agent questions in flight
    std::list<TrackerAgentRun> runs; // in start order
    std::vector<TrackerAgentRun> stoppedRuns; // stopped while their question was in flight
    bool processAgent = false;
    bool processDismissed = false;
    std::optional<QString> agentWindowKey;
    std::optional<Instant> agentWindowAt;
};

class TrackerActivityList;
class TrackerAgentAsks;
class TrackerDecisions;
class TrackerEngine;
class TrackerSpans;

// What one part of the engine reaches of the others, handed to it when the engine makes it: the
// siblings' public steps and live state, the activities, the timing and the engine's queries.
struct TrackerParts
{
    TrackerEngine& engine;
    TrackerSpans& spans;
    TrackerActivityList& list;
    TrackerDecisions& decisions;
    TrackerAgentAsks& agents;
    const TrackerTiming& timing;
};

} // namespace tolvik
