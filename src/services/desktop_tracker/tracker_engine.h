#pragma once

#include "models/time_tracking/tracker_blocks.h"
#include "models/time_tracking/tracker_kinds.h"
#include "models/time_tracking/tracker_records.h"
#include "services/desktop_tracker/tracker_privacy.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace tolvik {

struct TrackerMatchQuery;

// Which task an activity belongs to. Replaced as a whole.
struct TrackerDecision
{
    std::optional<QString> taskId;
    bool notWork = false;
    std::optional<QString> reason = QStringLiteral("none");
    std::vector<TrackerSuggestion> suggestions;

    static TrackerDecision undecided() { return {}; }
    static TrackerDecision notWorkDecision() { return {std::nullopt, true, std::nullopt, {}}; }

    bool placed() const { return taskId.has_value() || notWork; }
    // Same placement; reason and suggestions do not matter.
    bool sameAs(const TrackerDecision& other) const;

    Json toJson() const;
    // Anything but an object reads as the undecided decision.
    static TrackerDecision fromJson(const Json& json);
    bool operator==(const TrackerDecision&) const = default;
};

// One resource an activity owns, with the states it was seen in.
struct TrackerOwned
{
    static constexpr int kMaxStates = 50;

    TrackerResource resource;
    TrackerRole role = TrackerRole::secondary;
    QStringList states; // oldest first, each once
    bool seenOpen = false; // not persisted

    // Records a state as the newest.
    void judged(const QString& state);
};

// One unit of work the engine tracks and asks the server about.
struct TrackerActivity
{
    static constexpr int kMaxRun = 50;

    QString id;
    TrackerDecision decision;
    Instant lastFocus;
    bool agent = false;
    std::optional<QString> parentId;
    bool ended = false;
    std::vector<TrackerOwned> resources; // in the order first owned; one per key
    QStringList run;                     // block client ids, oldest first
    QHash<QString, QString> entryIds;    // block client id -> time entry id, only ids in `run`
    qint64 askedEvidence = 0;

    // Not persisted.
    std::optional<Instant> askAgainAt;
    bool askedAgain = false;
    std::optional<QString> splitFrom;
    bool noDraft = false;
    QSet<QString> refusedTasks; // tasks the server refused for it; answers naming them are ignored

    TrackerOwned* entry(const QString& key);
    const TrackerOwned* entry(const QString& key) const;
    TrackerOwned& own(const TrackerResource& resource, TrackerRole role, bool judged = false);
    bool knows(const TrackerResource& resource) const;
    void addBlock(const QString& clientId);
    bool runHoldsAny(const QStringList& clientIds) const;
    void removeResource(const QString& key);

    qint64 evidence() const;
    bool hasPrimary() const;
    std::optional<QString> lastClientId() const;
    std::optional<QString> lastEntryId() const;

    Json toJson() const;
    static std::optional<TrackerActivity> fromJson(const Json& json);
    Json toWire() const;
    Json toJudgeWire() const;
};

// The engine's nine durations, in seconds.
struct TrackerTiming
{
    qint64 settle = 60;
    qint64 askAgain = 60;
    qint64 idle = 300;
    qint64 agentQuiet = 900;
    qint64 draftAfter = 600;
    qint64 awayMax = 14400;
    qint64 awayExpiry = 3600;
    qint64 recent = 1800;
    qint64 keep = 604800;

    // The server's idle minutes, clamped to 1..120.
    TrackerTiming withConfig(const TrackerConfig& config) const;
};

struct TrackerMatchRequest
{
    QString id;
    QString resourceKey;
    TrackerResource resource;
    std::vector<Json> activities;
    std::optional<QString> activityId;
    std::optional<QString> sessionId;
    Instant since;
    std::optional<QString> focusedTaskId;
    std::optional<QString> focusedRoomId;
    QStringList urls;
    std::vector<TrackerStep> recent;
    std::optional<QString> lastTaskId;
    std::optional<QString> projectHint;

    // What the time-entry service posts.
    TrackerMatchQuery query() const;
};

struct TrackerDraftRequest
{
    QString id;
    QString clientId;
    QStringList entryIds;
    std::vector<TrackerStep> recent;
};

struct TrackerJudgeRequest
{
    QString id;
    TrackerRole role = TrackerRole::primary;
    QString activityId;
    Json activity;
    QString change = QStringLiteral("closed");
    TrackerResource resource;
};

struct TrackerReassignRequest
{
    QString id;
    QString entryId;
    std::optional<QString> taskId;
    bool notWork = false;
    bool wholeRun = false;
};

// A task that already fits the unplaced work, offered instead of a draft.
struct TrackerExistingOffer
{
    QString taskId;
    bool operator==(const TrackerExistingOffer&) const = default;
};

// The drain tells the kinds apart by the alternative.
using TrackerRequest = std::variant<TrackerMatchRequest, TrackerDraftRequest, TrackerJudgeRequest, TrackerReassignRequest>;
QString trackerRequestId(const TrackerRequest& request);

// The open app span, for listing time not yet recorded.
struct TrackerOpenSpan
{
    QString clientId;
    Instant from;
    TrackerResource resource;
};

// One window of a windows report.
struct TrackerOpenWindow
{
    QString appId;
    QString handle;
    std::optional<QString> title;
};

// What a coding-agent hook tells of its session when it starts. Texts are the agent's own and are
// cut and stripped of control characters before they are kept.
struct TrackerAgentStart
{
    std::optional<QString> branch;
    std::optional<QString> folder;
    bool fromProcess = false;
    std::optional<QString> repo;
    std::optional<QString> terminal;
    std::optional<QString> title;
};

// The terminal apps whose front title names an agent's session, matched as parts of the front
// app's id and name in lower case; the Linux desktop ids stand beside the others.
const QStringList& trackerTerminalApps();
bool isTrackerTerminal(const QString& appId, const QString& appName);

enum class TrackerDot { none, tracking, needsYou };

// One line of what the engine is looking at.
struct TrackerWatchItem
{
    TrackerWatchKind kind = TrackerWatchKind::observing;
    QString label;
    Instant since;
    QStringList clientIds;
    std::optional<QString> windowKey;
    std::optional<QString> state;
    std::optional<QString> taskId;
    bool notWork = false;
    bool agent = false;
    bool change = false;
    bool operator==(const TrackerWatchItem&) const = default;
};

// Asked on the return from an absence while a timer ran: keep the time away on its task?
struct TrackerAwayQuestion
{
    QString taskId;
    Instant from;
    Instant to;
    Instant askedAt;

    // Whole seconds away over 60, halves rounded up.
    qint64 minutes() const;
    bool operator==(const TrackerAwayQuestion&) const = default;
};

struct TrackerAgentDeciding
{
    QString label;
    Instant since;
    bool operator==(const TrackerAgentDeciding&) const = default;
};

// The process-only agent run has been out of sight long enough to ask whether it still runs.
struct TrackerAgentAsk
{
    QString clientId;
    Instant since;
    bool operator==(const TrackerAgentAsk&) const = default;
};

// The engine's now-view, which every surface reads.
struct TrackerNow
{
    TrackerPhase phase = TrackerPhase::idle;
    std::optional<TrackerBlock> block;
    std::optional<TrackerBlock> agentBlock;
    bool manual = false;
    std::optional<QString> app;
    std::optional<QString> domain;
    std::vector<TrackerWatchItem> watches;
    std::optional<Instant> clockHeldAt;
    std::optional<Instant> notTrackedSince;
    std::optional<TrackerNeverCause> neverCause;
    std::optional<TrackerAwayQuestion> awayQuestion;
    std::optional<TrackerExistingOffer> existingOffer;
    std::optional<QString> draftId;
    std::optional<TrackerAgentDeciding> agentDeciding;
    std::optional<TrackerAgentAsk> agentAsk;
    bool operator==(const TrackerNow&) const = default;
};

// The front app or site the server has not judged yet, for the classifier.
struct TrackerUnjudgedInFront
{
    std::optional<QString> appId; // only when the app itself is unjudged
    QString appName;
    std::optional<QString> domain;
    bool operator==(const TrackerUnjudgedInFront&) const = default;
};

// The desktop tracker's state machine. Plain and single-threaded: no timers and no I/O; every
// operation takes the instant it applies to and runs to completion, and the outside is reached
// only through the callbacks and the queued requests.
class TrackerEngine
{
public:
    using NewId = std::function<QString()>;
    using OnBlock = std::function<void(const TrackerBlock&)>;
    using OnDetail = std::function<void(const QString& clientId, Instant at, const std::optional<QString>& title,
                                        const std::optional<QString>& domain, const QString& appId)>;
    using AddSpan = std::function<void(const QString& clientId, const TrackerResource& resource, Instant from, Instant to)>;
    using MoveAfter = std::function<void(const QString& fromClientId, const QString& toClientId, Instant at)>;

    static constexpr int kMaxSpans = 500;
    static constexpr int kMaxApps = 50;
    static constexpr int kMaxSteps = 400;
    static constexpr int kMaxActivities = 100;
    static constexpr int kMaxRecent = 200;
    static constexpr int kMaxUrls = 50;
    static constexpr int kMaxOpenActivities = 20;

    TrackerEngine(NewId newId, OnBlock onBlock, OnDetail onDetail, AddSpan addSpan, MoveAfter moveAfter,
                  TrackerPrivacy privacy, TrackerTiming timing = {});

    // "activities.json"
    void loadActivities(QByteArrayView text);
    QByteArray encodeActivities();
    bool dirty() const { return _dirty; }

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
    void setTimers(const QStringList& taskIds) { _timers = taskIds; }
    void setHeld(const QSet<QString>& taskIds, Instant at);
    bool holds(const std::optional<QString>& taskId) const { return taskId && _held.contains(*taskId); }
    // The product's own window now shows this room or task.
    void tolvikFocus(Instant now, const std::optional<QString>& roomId, const std::optional<QString>& taskId);
    void tick(Instant at);
    void stop(Instant at);

    // Upload results and answers.
    void entryIdFor(const QString& clientId, const QString& entryId);
    void matched(const QString& id, const std::optional<TrackerMatchAnswer>& answer, Instant now);
    void drafted(const QString& id, const std::optional<TrackerDraftAnswer>& answer);
    void dismissExistingOffer() { _existingOffer.reset(); }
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
    bool away() const { return _away.has_value(); }
    std::optional<QString> openClientId() const;
    std::optional<QString> pendingKey() const;
    std::optional<TrackerResource> frontResource() const;
    std::optional<TrackerLevel> frontLevel() const;
    const std::deque<TrackerStep>& steps() const { return _steps; }
    const TrackerTiming& timing() const { return _timing; }
    TrackerNow now(Instant at) const;
    std::optional<TrackerUnjudgedInFront> unjudgedInFront() const;
    // Who owns a window of a tracked block, for showing and changing its role.
    const TrackerActivity* roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision) const;
    std::optional<TrackerDecision> ownerDecision(const QString& key, const QString& state) const;
    const TrackerActivity* ownerFor(const TrackerResource& resource) const;
    std::optional<TrackerExistingOffer> existingOffer() const { return _existingOffer; }
    std::optional<TrackerAwayQuestion> awayQuestion() const { return _awayQuestion; }
    static QString labelOf(const TrackerActivity& activity);

private:
    struct Front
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
    struct AppSpans
    {
        QString name;
        std::vector<TrackerSpan> spans;
    };
    struct Stretch
    {
        QString id;
        Instant start;
        Instant lastActive;
        std::vector<std::pair<QString, AppSpans>> apps; // app id -> spans, in first-seen order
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

        AppSpans& app(const QString& appId, const QString& name);
    };
    struct Pending
    {
        QString key;
        QString label;
        Instant at;
        QString state;
        Instant since;
    };
    struct Away
    {
        Instant since;
        QStringList timers;
    };
    struct Run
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

    static std::optional<QString> _blank(const std::optional<QString>& text);
    static Instant _plus(Instant at, qint64 seconds) { return at.plusMicros(seconds * 1000000); }
    static qint64 _secondsBetween(Instant from, Instant to) { return to.microsSince(from) / 1000000; }

    bool _fromFront(const std::optional<QString>& appId) const;
    TrackerLevel _levelOf(const Front& front) const;
    TrackerResource _resourceOf(const Front& front) const;
    // The editor folder a title names, remembered: reading titles is the hottest path of a report.
    std::optional<QString> _folderOf(const QString& appId, const std::optional<QString>& title) const;
    bool _isIde(const QString& appId) const;
    TrackerLevel _resourceLevel(const TrackerResource& resource) const;
    void _refront(Instant at, const std::function<void(Front&)>& change);
    void _afterFront(Instant at);
    void _hold(const TrackerResource& resource, Instant at);
    void _ensureStretch(Instant at);
    void _continueStretch(Instant at, const std::optional<QString>& resumedFrom, std::optional<Instant> from, bool manual);
    void _closeStretch(Instant at);
    void _end(TrackerActivity& activity, Instant at);

    void _openStep(Instant at);
    void _closeStep(Instant at);
    void _noteDetail(const QString& clientId, const TrackerStep& step, Instant at);

    void _goAway(Instant start);
    void _comeBack(Instant at);

    void _closeSpan(Instant at, const std::optional<TrackerResource>& as = std::nullopt);
    static void _joinedSpans(std::vector<TrackerSpan>& spans, TrackerSpan span);
    TrackerBlock _blockOf(const Stretch& stretch, Instant at, std::optional<Instant> end = std::nullopt) const;
    void _emit(Instant at);
    void _send(Stretch& stretch, const TrackerBlock& block);
    void _syncHeld(Instant at);
    void _prune(Instant at);
    void _trimSteps(Instant at);

    TrackerActivity& _newActivity(const TrackerDecision& decision, Instant at, bool agent = false,
                                  const std::optional<QString>& parentId = std::nullopt);
    TrackerActivity* _find(const std::optional<QString>& id);
    TrackerActivity* _current();
    TrackerActivity* _ownerFor(const TrackerResource& resource);
    std::vector<TrackerActivity*> _windowOwners(const QString& key);
    static std::optional<QString> _paneTaskOf(const QString& key);
    static bool _mayOwn(const TrackerActivity& activity, const TrackerResource& resource);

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
    bool _hasChildren(const TrackerActivity& activity) const;
    void _askOnceMore(TrackerActivity& activity, Instant now);
    void _reasked(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer,
                  const TrackerDecision& decision, Instant now);
    void _merge(TrackerActivity& activity, Instant now, TrackerActivity& target, const std::optional<QString>& role);
    void _resolveIfDue(Instant now);
    void _reaskIfDue(Instant now);
    void _judge(const TrackerActivity& activity, const TrackerResource& resource);
    void _queueReassign(const QString& entryId, const TrackerDecision& decision, bool wholeRun);
    TrackerFront _privacyFront(const Front& front) const;
    // The recent steps a question may carry under the present rules.
    std::vector<TrackerStep> _questionSteps(Instant from, Instant now, QStringList* urls) const;
    // An answer never puts an activity back on a task the server refused for it.
    static bool _refuses(const TrackerActivity& activity, const TrackerDecision& decision);
    static void _chosen(TrackerActivity& activity, const TrackerDecision& decision);

    void _draftIfDue(Instant now);
    void _followParent(const TrackerActivity& activity);
    void _moveRun(Run& run, const TrackerDecision& decision, bool wholeRun = false);
    TrackerActivity* _activityOfBlock(const QString& clientId);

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
    TrackerActivity* _roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision);

    NewId _newId;
    OnBlock _onBlock;
    OnDetail _onDetail;
    AddSpan _addSpan;
    MoveAfter _moveAfter;
    TrackerPrivacy _privacy;
    TrackerTiming _timing;

    std::optional<Front> _front;
    std::optional<Instant> _spanFrom;
    std::optional<Stretch> _stretch;
    std::optional<Pending> _pending;
    std::optional<Pending> _pendingAside;
    std::optional<Front> _beforeOwn;
    std::optional<Front> _ownFront;
    std::optional<Away> _away;
    bool _locked = false;
    bool _mic = false;
    bool _media = false;
    std::optional<Instant> _heardAt;
    std::optional<Instant> _neverSince;
    QStringList _timers;
    QSet<QString> _held;
    std::deque<TrackerStep> _steps;
    std::optional<TrackerStep> _step;

    std::vector<TrackerRequest> _requests;
    std::optional<TrackerMatchRequest> _asking;
    std::map<QString, TrackerJudgeRequest> _judges;
    std::map<QString, TrackerDraftRequest> _drafts;
    std::map<QString, TrackerMatchRequest> _matches; // agent questions in flight
    std::optional<TrackerExistingOffer> _existingOffer;
    std::optional<TrackerAwayQuestion> _awayQuestion;
    std::list<Run> _runs; // in start order
    std::vector<Run> _stoppedRuns; // stopped while their question was in flight
    bool _processAgent = false;
    bool _processDismissed = false;
    std::optional<QString> _agentWindowKey;
    std::optional<Instant> _agentWindowAt;
    std::optional<QString> _projectHint;
    int _askFailures = 0;
    std::optional<Instant> _askAfter;

    std::list<TrackerActivity> _activities; // insertion order; pointers stay valid
    std::optional<QString> _lastActivityId;
    bool _dirty = false;
    std::optional<QString> _lastFrontKey;
    bool _windowsSeen = false;
    mutable QHash<QString, std::optional<QString>> _folders;
    mutable QHash<QString, bool> _ideApps;
};

} // namespace tolvik
