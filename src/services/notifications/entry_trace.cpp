#include "services/notifications/entry_trace.h"

#include "core/startup/app_ready_gate.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QUuid>

#include <algorithm>

namespace tolvik {
namespace entry_trace_detail {

const QLoggingCategory& entryTraceLog()
{
    return logCategory("entry_trace");
}

// The process's since-launch stopwatch: none until first touched.
std::optional<qint64>& entryTraceLaunchMicros()
{
    static std::optional<qint64> micros;
    return micros;
}

QList<Json> entryTraceDecodeLeftovers(const std::optional<QString>& text)
{
    QList<Json> events;
    if (!text)
        return events;
    const std::optional<Json> parsed = parseJson(*text);
    if (!parsed || !parsed->is_array())
        return events;
    for (const Json& event : *parsed) {
        if (event.is_object())
            events.append(event);
    }
    return events;
}

} // namespace entry_trace_detail

QString entryWireText(EntryPoint point)
{
    switch (point) {
    case EntryPoint::inApp: return QStringLiteral("in_app");
    case EntryPoint::macosNativeTap: return QStringLiteral("macos_native_tap");
    case EntryPoint::fcmOpened: return QStringLiteral("fcm_opened");
    case EntryPoint::fcmInitial: return QStringLiteral("fcm_initial");
    case EntryPoint::localTap: return QStringLiteral("local_tap");
    case EntryPoint::appLink: return QStringLiteral("app_link");
    case EntryPoint::iosShareExtension: return QStringLiteral("ios_share_extension");
    }
    return QStringLiteral("in_app");
}

QString entryWireText(EntryTarget target)
{
    switch (target) {
    case EntryTarget::chat: return QStringLiteral("chat");
    case EntryTarget::call: return QStringLiteral("call");
    case EntryTarget::meeting: return QStringLiteral("meeting");
    case EntryTarget::task: return QStringLiteral("task");
    case EntryTarget::document: return QStringLiteral("document");
    case EntryTarget::teamInvite: return QStringLiteral("team_invite");
    case EntryTarget::approval: return QStringLiteral("approval");
    case EntryTarget::route: return QStringLiteral("route");
    case EntryTarget::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString entryWireText(EntryOutcome outcome)
{
    switch (outcome) {
    case EntryOutcome::opened: return QStringLiteral("opened");
    case EntryOutcome::duplicate: return QStringLiteral("duplicate");
    case EntryOutcome::dropped: return QStringLiteral("dropped");
    case EntryOutcome::failed: return QStringLiteral("failed");
    case EntryOutcome::timeout: return QStringLiteral("timeout");
    }
    return QStringLiteral("failed");
}

QString entryWireText(EntryReason reason)
{
    switch (reason) {
    case EntryReason::badPayload: return QStringLiteral("bad_payload");
    case EntryReason::unknownType: return QStringLiteral("unknown_type");
    case EntryReason::notSignedIn: return QStringLiteral("not_signed_in");
    case EntryReason::noNavigator: return QStringLiteral("no_navigator");
    case EntryReason::superseded: return QStringLiteral("superseded");
    case EntryReason::staleReplay: return QStringLiteral("stale_replay");
    case EntryReason::stuckLoading: return QStringLiteral("stuck_loading");
    case EntryReason::wrongTarget: return QStringLiteral("wrong_target");
    case EntryReason::exception: return QStringLiteral("exception");
    case EntryReason::abandoned: return QStringLiteral("abandoned");
    }
    return QStringLiteral("exception");
}

// --- EntryAttempt ---

void EntryAttempt::fillRoomId(const std::optional<QString>& roomId)
{
    if (!_roomId && roomId)
        _roomId = roomId;
}

void EntryAttempt::fillMessageId(const std::optional<QString>& messageId)
{
    if (!_messageId && messageId)
        _messageId = messageId;
}

qint64 EntryAttempt::elapsedMs() const
{
    return std::max<qint64>(0, (Clock::instance().monotonicMicros() - _startMicros) / 1000);
}

void EntryAttempt::stage(const QString& name)
{
    if (_finished)
        return;
    const qint64 now = elapsedMs();
    _fields[QString(name + QStringLiteral("_ms")).toStdString()] = now - _lastMarkMs;
    _lastMarkMs = now;
}

void EntryAttempt::field(const QString& key, Json value)
{
    if (_finished || value.is_null())
        return;
    _fields[key.toStdString()] = std::move(value);
}

void EntryAttempt::navigated()
{
    if (_finished || _navigated)
        return;
    _navigated = true;
    if (_traceAlive)
        _trace->attemptNavigated(*this);
}

void EntryAttempt::finish(EntryOutcome outcome, std::optional<EntryReason> reason, std::optional<QString> detail)
{
    if (_finished)
        return;
    if (detail)
        _fields["detail"] = detail->toStdString();
    _finished = true;
    _outcome = outcome;
    _reason = reason;
    if (!_traceAlive)
        return;
    try {
        _trace->attemptFinished(*this, event(outcome, reason));
    } catch (...) {
        logCaughtFailure(entry_trace_detail::entryTraceLog(), "finishing an entry attempt");
    }
}

Json EntryAttempt::event(EntryOutcome outcome, std::optional<EntryReason> reason) const
{
    Json event = Json::object();
    event["entry_id"] = _entryId.toStdString();
    event["entry_point"] = entryWireText(_point).toStdString();
    event["launch"] = _cold ? "cold" : "warm";
    event["target"] = entryWireText(_target).toStdString();
    event["outcome"] = entryWireText(outcome).toStdString();
    if (reason)
        event["reason"] = entryWireText(*reason).toStdString();
    if (_messageId && !_messageId->isEmpty())
        event["message_id"] = _messageId->toStdString();
    if (_roomId && !_roomId->isEmpty())
        event["room_id"] = _roomId->toStdString();
    event["client_ts"] = _clientTs;
    event["duration_ms"] = double(elapsedMs());
    event["fields"] = _fields;
    return event;
}

// --- EntryTrace ---

EntryTrace& EntryTrace::instance()
{
    static EntryTrace* trace = new EntryTrace();
    return *trace;
}

EntryTrace::EntryTrace(DurableTraceQueueOptions options, Preferences* prefs, std::function<bool()> appReady)
    : _queue(QStringLiteral("CLIENT_ENTRY_TRACES_ENABLED"), QStringLiteral("/api/v1/client/entry-trace"),
             QStringLiteral("entry_trace_queue"), {}, std::move(options))
    , _prefs(prefs)
    , _appReady(std::move(appReady))
{
    if (!_appReady)
        _appReady = [] { return AppReadyGate::instance().isReady(); };
}

EntryTrace::~EntryTrace()
{
    _alive.invalidate();
}

Preferences& EntryTrace::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

bool EntryTrace::markLaunch()
{
    std::optional<qint64>& launch = entry_trace_detail::entryTraceLaunchMicros();
    if (!launch)
        launch = Clock::instance().monotonicMicros();
    return true;
}

qint64 EntryTrace::sinceLaunchMs()
{
    markLaunch();
    return std::max<qint64>(0, (Clock::instance().monotonicMicros() - *entry_trace_detail::entryTraceLaunchMicros()) / 1000);
}

EntryAttemptPtr EntryTrace::begin(EntryPoint point, EntryBeginOptions options)
{
    const bool cold = options.cold.value_or(!_appReady());
    auto attempt = EntryAttemptPtr(new EntryAttempt());
    attempt->_trace = this;
    attempt->_traceAlive = _alive.guard();
    attempt->_entryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attempt->_point = point;
    attempt->_target = options.target;
    attempt->_cold = cold;
    attempt->_roomId = std::move(options.roomId);
    attempt->_messageId = std::move(options.messageId);
    attempt->_clientTs = Clock::instance().now().millis();
    attempt->_startMicros = Clock::instance().monotonicMicros();
    if (cold)
        attempt->_fields["since_launch_ms"] = sinceLaunchMs();
    try {
        if (_queue.enabled()) {
            _open.push_back(attempt);
            persistOpen();
        }
    } catch (...) {
        logCaughtFailure(entry_trace_detail::entryTraceLog(), "keeping an entry attempt");
    }
    return attempt;
}

void EntryTrace::record(EntryPoint point, EntryOutcome outcome, EntryBeginOptions options,
                        std::optional<EntryReason> reason, std::optional<QString> detail)
{
    options.messageId.reset();
    begin(point, std::move(options))->finish(outcome, reason, std::move(detail));
}

void EntryTrace::attemptNavigated(EntryAttempt&)
{
    try {
        persistOpen();
    } catch (...) {
        logCaughtFailure(entry_trace_detail::entryTraceLog(), "keeping an entry attempt");
    }
}

void EntryTrace::attemptFinished(EntryAttempt& attempt, Json event)
{
    const auto it = std::find_if(_open.begin(), _open.end(),
                                 [&attempt](const EntryAttemptPtr& open) { return open.get() == &attempt; });
    if (it != _open.end()) {
        _open.erase(it);
        persistOpen();
    }
    _queue.add(std::move(event));
}

const QList<Json>& EntryTrace::previousRunLeftovers()
{
    if (!_leftovers)
        _leftovers = entry_trace_detail::entryTraceDecodeLeftovers(prefs().getString(QLatin1String(kOpenAttemptsKey)));
    return *_leftovers;
}

void EntryTrace::persistOpen()
{
    // The previous run's array is read before this run writes over it.
    previousRunLeftovers();
    Preferences& store = prefs();
    if (_open.empty()) {
        store.remove(QLatin1String(kOpenAttemptsKey));
        return;
    }
    Json events = Json::array();
    for (const EntryAttemptPtr& attempt : _open) {
        Json event = attempt->hasNavigated() ? attempt->event(EntryOutcome::opened, std::nullopt)
                                             : attempt->event(EntryOutcome::failed, EntryReason::abandoned);
        if (attempt->hasNavigated())
            event["fields"]["verified"] = false;
        events.push_back(std::move(event));
    }
    store.setString(QLatin1String(kOpenAttemptsKey), QString::fromUtf8(toJsonBytes(events)));
}

void EntryTrace::bindUser(const QString& userId)
{
    try {
        _queue.bindUser(userId);
        if (!_queue.enabled())
            return;
        const QList<Json> leftovers = previousRunLeftovers();
        if (leftovers.isEmpty())
            return;
        // Reported once: the held list empties and the stored array becomes this run's.
        _leftovers = QList<Json>();
        persistOpen();
        for (const Json& event : leftovers)
            _queue.add(event);
    } catch (...) {
        logCaughtFailure(entry_trace_detail::entryTraceLog(), "reporting the last run's entry attempts");
    }
}

void EntryTrace::setAccountTokens(std::optional<QString> userId, DurableTraceQueue::TokenSource tokens)
{
    _queue.setAccountTokens(std::move(userId), std::move(tokens));
}

void EntryTrace::clearForUser()
{
    try {
        _open.clear();
        _leftovers = QList<Json>();
        persistOpen();
    } catch (...) {
        logCaughtFailure(entry_trace_detail::entryTraceLog(), "clearing entry attempts");
    }
    _queue.clearForUser();
}

void EntryTrace::flush()
{
    _queue.flush(true);
}

} // namespace tolvik
