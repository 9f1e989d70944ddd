#pragma once

#include "services/diagnostics/durable_trace_queue.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class Preferences;

// Where an entry came in.
enum class EntryPoint { inApp, macosNativeTap, fcmOpened, fcmInitial, localTap, appLink, iosShareExtension };
// What an entry opens.
enum class EntryTarget { chat, call, meeting, task, document, teamInvite, approval, route, unknown };
enum class EntryOutcome { opened, duplicate, dropped, failed, timeout };
enum class EntryReason {
    badPayload,
    unknownType,
    notSignedIn,
    noNavigator,
    superseded,
    staleReplay,
    stuckLoading,
    wrongTarget,
    exception,
    abandoned,
};

QString entryWireText(EntryPoint point);
QString entryWireText(EntryTarget target);
QString entryWireText(EntryOutcome outcome);
QString entryWireText(EntryReason reason);

class EntryTrace;

// One way into the app, from its tap to its screen. Finished exactly once;
// after that every call is ignored.
class EntryAttempt
{
public:
    const QString& entryId() const { return _entryId; }
    EntryPoint point() const { return _point; }
    EntryTarget target() const { return _target; }
    void setTarget(EntryTarget target) { _target = target; }
    bool isCold() const { return _cold; }
    const std::optional<QString>& roomId() const { return _roomId; }
    const std::optional<QString>& messageId() const { return _messageId; }
    // Only where still unset.
    void fillRoomId(const std::optional<QString>& roomId);
    void fillMessageId(const std::optional<QString>& messageId);
    qint64 clientTs() const { return _clientTs; }
    const Json& fields() const { return _fields; }
    bool isFinished() const { return _finished; }
    bool hasNavigated() const { return _navigated; }
    std::optional<EntryOutcome> outcome() const { return _outcome; }
    std::optional<EntryReason> reason() const { return _reason; }

    // "<name>_ms" = the milliseconds since the previous stage (or the begin).
    void stage(const QString& name);
    // A null value is not stored.
    void field(const QString& key, Json value);
    void navigated();
    void finish(EntryOutcome outcome, std::optional<EntryReason> reason = std::nullopt,
                std::optional<QString> detail = std::nullopt);

    qint64 elapsedMs() const;
    // The event as it would be sent now.
    Json event(EntryOutcome outcome, std::optional<EntryReason> reason) const;

private:
    friend class EntryTrace;
    EntryAttempt() = default;

    EntryTrace* _trace = nullptr;
    AliveGuard _traceAlive;
    QString _entryId;
    EntryPoint _point = EntryPoint::inApp;
    EntryTarget _target = EntryTarget::unknown;
    bool _cold = false;
    std::optional<QString> _roomId;
    std::optional<QString> _messageId;
    qint64 _clientTs = 0;
    qint64 _startMicros = 0;
    qint64 _lastMarkMs = 0;
    Json _fields = Json::object();
    bool _finished = false;
    bool _navigated = false;
    std::optional<EntryOutcome> _outcome;
    std::optional<EntryReason> _reason;
};

using EntryAttemptPtr = std::shared_ptr<EntryAttempt>;

struct EntryBeginOptions
{
    EntryTarget target = EntryTarget::unknown;
    std::optional<QString> roomId;
    std::optional<QString> messageId;
    // None: cold while the app is not fully ready.
    std::optional<bool> cold;
};

// How taps, pushes and links entered the app and whether they reached their
// screen, one event per attempt, queued per user and posted in batches.
// Attempts still open when the process ends are kept in the preferences and
// reported after the next sign-in. Nothing here fails its caller.
class EntryTrace
{
public:
    static constexpr const char* kOpenAttemptsKey = "entry_trace_open_attempts";

    static EntryTrace& instance();

    // Tests make their own; production uses instance(). Null preferences: the
    // process ones; no readiness check: the app-ready gate's full readiness.
    explicit EntryTrace(DurableTraceQueueOptions options = {}, Preferences* prefs = nullptr,
                        std::function<bool()> appReady = {});
    ~EntryTrace();
    EntryTrace(const EntryTrace&) = delete;
    EntryTrace& operator=(const EntryTrace&) = delete;

    // Starts the since-launch stopwatch; true once it runs.
    static bool markLaunch();
    static qint64 sinceLaunchMs();

    EntryAttemptPtr begin(EntryPoint point, EntryBeginOptions options = {});
    // Begins and at once finishes an attempt that ends where it starts.
    void record(EntryPoint point, EntryOutcome outcome, EntryBeginOptions options = {},
                std::optional<EntryReason> reason = std::nullopt, std::optional<QString> detail = std::nullopt);

    // Binds the queue, then reports the previous run's open attempts once.
    void bindUser(const QString& userId);
    // The signed-in account's tokens its batches go with (none: its session ended).
    void setAccountTokens(std::optional<QString> userId, DurableTraceQueue::TokenSource tokens = {});
    void clearForUser();
    // Sends now, ignoring any back-off.
    void flush();

    int openAttemptCount() const { return int(_open.size()); }
    DurableTraceQueue& queue() { return _queue; }

private:
    friend class EntryAttempt;

    void attemptNavigated(EntryAttempt& attempt);
    void attemptFinished(EntryAttempt& attempt, Json event);
    void persistOpen();
    const QList<Json>& previousRunLeftovers();
    Preferences& prefs() const;

    DurableTraceQueue _queue;
    Preferences* _prefs;
    std::function<bool()> _appReady;
    // Begin order, by entry id.
    std::vector<EntryAttemptPtr> _open;
    std::optional<QList<Json>> _leftovers;
    AliveToken _alive;
};

} // namespace tolvik
