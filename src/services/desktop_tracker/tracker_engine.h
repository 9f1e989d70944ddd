#pragma once

#include "services/desktop_tracker/tracker_activity_list.h"
#include "services/desktop_tracker/tracker_agent_asks.h"
#include "services/desktop_tracker/tracker_decisions.h"
#include "services/desktop_tracker/tracker_engine_types.h"
#include "services/desktop_tracker/tracker_spans.h"

namespace tolvik {

// The desktop tracker's state machine. Plain and single-threaded: no timers and no I/O; every
// operation takes the instant it applies to and runs to completion, and the outside is reached
// only through the callbacks and the queued requests. Its jobs are its parts: the spans, the
// activities, the decisions and the agent asks.
class TrackerEngine
{
public:
    using NewId = TrackerNewId;
    using OnBlock = TrackerOnBlock;
    using OnDetail = TrackerOnDetail;
    using AddSpan = TrackerAddSpan;
    using MoveAfter = TrackerMoveAfter;

    static constexpr int kMaxSpans = 500;
    static constexpr int kMaxApps = 50;
    static constexpr int kMaxSteps = 400;
    static constexpr int kMaxActivities = 100;
    static constexpr int kMaxRecent = 200;
    static constexpr int kMaxUrls = 50;
    static constexpr int kMaxOpenActivities = 20;

    TrackerEngine(NewId newId, OnBlock onBlock, OnDetail onDetail, AddSpan addSpan, MoveAfter moveAfter,
                  TrackerPrivacy privacy, TrackerTiming timing = {});
    TrackerEngine(const TrackerEngine&) = delete;
    TrackerEngine& operator=(const TrackerEngine&) = delete;

    // "activities.json"
    void loadActivities(QByteArrayView text);
    QByteArray encodeActivities();
    bool dirty() const { return _list.dirty(); }

    // Signals.
    void appSwitched(Instant at, const QString& appId, const QString& appName, bool ownApp);
    void windowTitle(Instant at, const std::optional<QString>& title, const std::optional<QString>& appId = std::nullopt);
    void browserUrl(Instant at, const std::optional<QString>& url, const std::optional<QString>& appId, bool privateWindow,
                    const std::optional<QString>& browser, const std::optional<QString>& profile);
    void folder(Instant at, const std::optional<QString>& branch, const std::optional<QString>& repo);
    void setPrivacy(Instant at, TrackerPrivacy privacy);
    void idle(Instant at, qint64 seconds);
    void screenLocked(Instant at, bool locked);
    void mediaPlaying(Instant at, bool playing);
    void micInUse(Instant at, bool active);
    void windowsOpen(Instant at, const std::vector<TrackerOpenWindow>& windows);
    void setTimers(const QStringList& taskIds) { _spans.live.timers = taskIds; }
    void setHeld(const QSet<QString>& taskIds, Instant at);
    bool holds(const std::optional<QString>& taskId) const { return taskId && _spans.live.held.contains(*taskId); }
    // The product's own window now shows this room or task.
    void tolvikFocus(Instant now, const std::optional<QString>& roomId, const std::optional<QString>& taskId);
    void tick(Instant at);
    void stop(Instant at);

    // Upload results and answers.
    void entryIdFor(const QString& clientId, const QString& entryId);
    void matched(const QString& id, const std::optional<TrackerMatchAnswer>& answer, Instant now);
    void drafted(const QString& id, const std::optional<TrackerDraftAnswer>& answer);
    void dismissExistingOffer() { _decisions.live.existingOffer.reset(); }
    void judged(const QString& id, const std::optional<TrackerJudgeAnswer>& answer, Instant now);
    void serverClosed(const QString& clientId, Instant now, std::optional<Instant> at);
    // Returns the block before it in its activity's run, which takes its place in the queue.
    std::optional<QString> blockDropped(const QString& clientId);
    bool cutBlock(const QString& clientId, Instant at);
    std::vector<TrackerRequest> takeRequests();

    // Changes made elsewhere.
    void taskWithdrawn(const QString& taskId, Instant now, const std::optional<QString>& moveTo = std::nullopt,
                       bool rejectedDraft = false);
    bool activitiesDeleted(const QStringList& clientIds, Instant now);
    void runReassigned(const QStringList& clientIds, bool notWork, const std::optional<QString>& taskId);

    // The user's hand.
    void choose(Instant now, const std::optional<QString>& taskId, bool notWork = false);
    void setWindowRole(const TrackerResource& resource, TrackerRole role, Instant now, const QStringList& clientIds,
                       const TrackerDecision& decision, const QStringList& states);
    void windowMoved(const TrackerResource& resource, Instant at, bool notWork, const std::optional<QString>& state,
                     const std::optional<QString>& taskId, const QStringList& seen = {});
    // `at`, when given, is when the answer came: a question past its expiry is gone.
    void answerAway(bool yes, std::optional<Instant> at = std::nullopt);

    // Coding-agent runs, keyed by the hook's session id or "process".
    void agentStarted(Instant now, const QString& key, const TrackerAgentStart& start = {});
    void agentStopped(Instant now, const QString& key);
    void hooksConnected(Instant now) { agentStopped(now, QStringLiteral("process")); }
    void agentStillRunning(Instant now, bool yes);

    // Queries.
    std::vector<TrackerStep> recentSince(Instant since, Instant now) const;
    std::optional<TrackerOpenSpan> openSpan() const;
    // Newest `lastFocus` first, ended ones included.
    std::vector<const TrackerActivity*> activities() const;
    const TrackerActivity* activity(const QString& id) const;
    std::optional<TrackerDecision> currentDecision() const;
    std::vector<Json> openActivities(const std::optional<QString>& leaveOut) const;
    // Whether what is in front is counted now.
    bool counts() const;
    bool away() const { return _spans.live.away.has_value(); }
    std::optional<QString> openClientId() const;
    std::optional<QString> pendingKey() const;
    std::optional<TrackerResource> frontResource() const;
    std::optional<TrackerLevel> frontLevel() const;
    const std::deque<TrackerStep>& steps() const { return _spans.live.steps; }
    const TrackerTiming& timing() const { return _timing; }
    TrackerNow now(Instant at) const;
    std::optional<TrackerUnjudgedInFront> unjudgedInFront() const;
    // Who owns a window of a tracked block, for showing and changing its role.
    const TrackerActivity* roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision) const;
    std::optional<TrackerDecision> ownerDecision(const QString& key, const QString& state) const;
    const TrackerActivity* ownerFor(const TrackerResource& resource) const;
    std::optional<TrackerExistingOffer> existingOffer() const { return _decisions.live.existingOffer; }
    std::optional<TrackerAwayQuestion> awayQuestion() const { return _spans.live.awayQuestion; }
    static QString labelOf(const TrackerActivity& activity);

private:
    using Run = TrackerAgentRun;
    using Front = TrackerEngineFront;
    using Stretch = TrackerEngineStretch;
    using Pending = TrackerEnginePending;
    using Away = TrackerEngineAway;

    // What each part reaches of the others; the parts are bound to members still being made.
    TrackerParts _parts();
    void _prune(Instant at);
    TrackerTiming _timing;

    TrackerSpans _spans;
    TrackerActivityList _list;
    TrackerDecisions _decisions;
    TrackerAgentAsks _agents;
};

} // namespace tolvik
