#include "services/calls/call_answer_owner.h"

#include "core/calls/call_id.h"
#include "models/calls/call_session.h"
#include "services/calls/call_trace.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/async/async_errors.h"
#include "utils/time/clock.h"

#include <utility>

namespace tolvik {
namespace {

const QString kAcceptFeature = QStringLiteral("accept");

void answerTrace(const QString& message, const QString& callId, Json fields = Json::object(),
                 CallTraceOptions options = {})
{
    options.callId = callId;
    options.fields = std::move(fields);
    traceCall(kAcceptFeature, message, std::move(options));
}

Json surfaceField(AcceptSurface surface)
{
    Json fields = Json::object();
    fields["surface"] = acceptSurfaceWire(surface).toStdString();
    return fields;
}

} // namespace

CallAnswerOwner::CallAnswerOwner(Ports ports) : _ports(std::move(ports)) {}

bool CallAnswerOwner::releasesSeat(const QString& reason)
{
    return reason == u"accept_failed" || reason == u"accept_unavailable" || reason == u"no_media"
           || reason == u"answer_cancelled";
}

QCoro::Task<bool> CallAnswerOwner::runReleaseSeat(std::function<QCoro::Task<void>(QString)> leave, QString reason,
                                                  QString callId)
{
    if (!releasesSeat(reason) || !leave)
        co_return false;
    try {
        co_await leave(std::move(callId));
    } catch (...) {
        logCaughtFailure(logCategory("calls.rings"), "releasing the call seat");
        co_return false;
    }
    co_return true;
}

QCoro::Task<AcceptOutcome> CallAnswerOwner::accept(QString callId, AcceptSurface surface,
                                                   std::optional<QString> callKitUuid)
{
    const QString id = CallId::canonical(callId);
    // Test and set before the first wait: a second surface gets no side effect at all.
    if (_claims.contains(id)) {
        answerTrace(QStringLiteral("answer ignored: this call is already claimed"), id, surfaceField(surface));
        co_return AcceptOutcome{AcceptOutcome::Kind::alreadyClaimed, Json::object(), QString(), QString()};
    }
    Answer answer{id, std::move(callKitUuid), surface, _ports.clock.now()};
    _claims.insert(id, answer.claimedAt);
    AcceptOutcome outcome = co_await this->answer(answer);
    co_return outcome;
}

QCoro::Task<AcceptOutcome> CallAnswerOwner::answer(Answer answer)
{
    const AliveGuard alive = _alive.guard();
    const QString id = answer.id;
    answerTrace(QStringLiteral("answer claimed"), id, surfaceField(answer.surface));
    if (takeMark(id)) {
        _claims.remove(id);
        answerTrace(QStringLiteral("answer dropped before it was sent"), id, surfaceField(answer.surface));
        co_return AcceptOutcome{};
    }

    std::optional<QString> failure;
    std::optional<QString> detail;
    Json media = Json::object();
    if (_ports.stopRingtone)
        co_await _ports.stopRingtone();
    if (!alive)
        co_return AcceptOutcome{};
    bool granted = true;
    if (_ports.microphoneGranted)
        granted = co_await _ports.microphoneGranted();
    if (!alive)
        co_return AcceptOutcome{};
    if (!granted) {
        CallTraceOptions options;
        options.level = TraceLevel::error;
        options.errorCode = TraceErrorCode::permission;
        answerTrace(QStringLiteral("answer refused: the microphone is not granted"), id, surfaceField(answer.surface),
                    std::move(options));
        failure = QStringLiteral("microphone_denied");
    }
    if (!failure) {
        Json reply = Json::object();
        bool threw = false;
        try {
            if (_ports.acceptIntent)
                reply = co_await _ports.acceptIntent(id, acceptSurfaceWire(answer.surface));
        } catch (...) {
            threw = true;
            detail = exceptionText(std::current_exception());
        }
        if (!alive)
            co_return AcceptOutcome{};
        if (threw) {
            failure = QStringLiteral("accept_failed");
        } else if (reply.is_object() && reply.contains("success") && reply["success"] == Json(false)) {
            const Json error = reply.value("error", Json());
            failure = error.is_string() && !error.get<std::string>().empty()
                          ? QString::fromStdString(error.get<std::string>())
                          : QStringLiteral("accept_rejected");
        } else {
            const std::optional<CallMediaCredentials> credentials
                = reply.is_object() && reply.contains("media") ? CallMediaCredentials::tryParse(reply["media"])
                                                               : std::nullopt;
            if (!credentials) {
                failure = QStringLiteral("no_media");
            } else {
                media = reply["media"];
                Json fields = surfaceField(answer.surface);
                fields["room"] = credentials->room.toStdString();
                fields["ok"] = true;
                CallTraceOptions options;
                options.step = QStringLiteral("accept_request");
                options.durationMs = static_cast<double>(sinceClaimMs(answer));
                answerTrace(QStringLiteral("accept accepted, media in hand"), id, std::move(fields), std::move(options));
            }
        }
    }

    if (failure) {
        // A cancel that came during this failed answer was for it: it must not drop the next one.
        _cancelMarks.remove(id);
        co_await standDown(answer, *failure, QStringLiteral("answer failed"), detail);
        co_return AcceptOutcome{AcceptOutcome::Kind::failed, Json::object(), QString(), *failure};
    }
    if (takeMark(id)) {
        co_await standDown(answer, QStringLiteral("answer_cancelled"),
                           QStringLiteral("answer given up after the accept landed"), std::nullopt);
        co_return AcceptOutcome{};
    }
    if (!answer.callKitUuid && _ports.setCallConnected) {
        try {
            co_await _ports.setCallConnected(id);
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "telling the ring layer the call connected");
        }
    }
    co_return AcceptOutcome{AcceptOutcome::Kind::joinable, std::move(media), id, QString()};
}

QCoro::Task<void> CallAnswerOwner::standDown(Answer answer, QString reason, QString message,
                                             std::optional<QString> detail)
{
    _claims.remove(answer.id);
    Json fields = surfaceField(answer.surface);
    fields["reason"] = reason.toStdString();
    if (detail)
        fields["detail"] = detail->toStdString();
    fields["ok"] = false;
    CallTraceOptions options;
    options.step = QStringLiteral("accept_request");
    options.durationMs = static_cast<double>(sinceClaimMs(answer));
    answerTrace(message, answer.id, std::move(fields), std::move(options));
    if (_ports.flushTrace)
        _ports.flushTrace();
    spawn(runReleaseSeat(_ports.leave, reason, answer.id), "release the seat of a failed answer");
    if (_ports.dismissRing) {
        try {
            co_await _ports.dismissRing(answer.callKitUuid.value_or(answer.id));
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "hiding the ring after a failed answer");
        }
    }
}

void CallAnswerOwner::abandon(QString callId)
{
    const QString id = CallId::canonical(callId);
    _cancelMarks.insert(id);
    answerTrace(QStringLiteral("answer cancelled"), id);
}

bool CallAnswerOwner::isAccepting(const QString& callId) const
{
    return _claims.contains(CallId::canonical(callId));
}

QSet<QString> CallAnswerOwner::answeredWithin() const
{
    QSet<QString> recent;
    const Instant now = _ports.clock.now();
    for (auto it = _claims.cbegin(); it != _claims.cend(); ++it) {
        if (now.microsSince(it.value()) <= kAnsweredWindowMs * 1000)
            recent.insert(it.key());
    }
    return recent;
}

bool CallAnswerOwner::takeMark(const QString& id)
{
    return _cancelMarks.remove(id);
}

qint64 CallAnswerOwner::sinceClaimMs(const Answer& answer) const
{
    return _ports.clock.now().millisSince(answer.claimedAt);
}

} // namespace tolvik
