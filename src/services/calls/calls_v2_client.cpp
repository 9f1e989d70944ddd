#include "services/calls/calls_v2_client.h"

#include "models/calls/call_session.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/pre_send_failure.h"
#include "services/calls/call_trace.h"
#include "services/calls/retry_backoff.h"
#include "services/http/http_transport.h"
#include "utils/async/async_errors.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"

#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace tolvik {

struct CallsV2Client::Intent
{
    QString name;
    QByteArray method = "POST";
    QString suffix;
    QList<QPair<QString, QString>> query;
    std::optional<Json> body;
    std::optional<QString> token;
    QString callId;
    std::optional<QString> base;
    QString defaultStatus;
    std::optional<Json> notFoundAnswer;
};

struct CallsV2Client::Reply
{
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    int attempts = 0;
    bool timedOut = false;
    QString detail;
};

namespace {

struct CallsSendState
{
    int attempts = 0;
    bool deadlinePassed = false;
};

struct CallsDeadlineError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString callsTrimmedBase(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool callsSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QString callsErrorText(const std::exception_ptr& error)
{
    return exceptionText(error, QStringLiteral("unknown failure"));
}

bool callsIsTimeout(const std::exception_ptr& error)
{
    if (failureAs<CallsDeadlineError>(error) || failureAs<TimeoutError>(error))
        return true;
    // Only tells timeouts apart; the caller reports every failure itself.
    const auto* failure = failureAs<TransportError>(error);
    return failure && failure->kind() == TransportErrorKind::Timeout;
}

struct CallsClientGoneError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The attempts of one intent; runs on after a deadline, unobserved, so it owns what it uses. The
// transport and scheduler are the client's: once `client` is dead (the account went while a
// request was on the wire) neither is touched again, and no attempt follows.
QCoro::Task<HttpResponse> callsSendLoop(HttpTransport& transport, Scheduler& scheduler, HttpRequest request,
                                        std::shared_ptr<CallsSendState> state, int limit, AliveGuard client)
{
    for (;;) {
        ++state->attempts;
        try {
            co_return co_await transport.send(request);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!client || state->deadlinePassed || state->attempts >= limit || !isPreSendFailure(error))
                throw;
        }
        co_await RetryBackoff::wait(scheduler, state->attempts == 1 ? CallsV2Client::kFirstRetryMs
                                                                    : CallsV2Client::kSecondRetryMs);
        if (!client)
            throw CallsClientGoneError("the calls client went before a new attempt");
        if (state->deadlinePassed)
            throw CallsDeadlineError("deadline passed before a new attempt");
    }
}

QString callsStatusCode(std::optional<int> status)
{
    if (!status)
        return QStringLiteral("network");
    if (*status == 408)
        return QStringLiteral("timeout");
    if (*status >= 500)
        return QStringLiteral("server");
    if (*status >= 400)
        return QStringLiteral("refused");
    return QStringLiteral("unknown");
}

void callsReport(const CallsV2Client::Intent& intent, std::optional<int> status, const QString& detail, int attempts,
                 std::optional<QString> code)
{
    if (intent.name == QLatin1String("trace"))
        return;
    const QString errorCode = code.value_or(callsStatusCode(status));
    CallTraceOptions options;
    options.callId = intent.callId;
    options.level = TraceLevel::error;
    options.errorCode = traceErrorCodeFromText(errorCode);
    options.errorMessage = detail;
    Json fields = Json::object();
    fields["intent"] = intent.name.toStdString();
    fields["status"] = status ? Json(*status) : Json();
    fields["detail"] = detail.toStdString();
    fields["attempts"] = attempts;
    fields["path"] = QString(QStringLiteral("/") + intent.callId + intent.suffix).toStdString();
    options.fields = std::move(fields);
    traceCall(QStringLiteral("signal"), QStringLiteral("call intent got no reply"), std::move(options));
}

std::optional<QString> callsRefusalReason(const QByteArray& body)
{
    const Json parsed = Json::parse(body.toStdString(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    // The backend's refusals also come as {"detail": {"reason", "message"}}.
    if (const Json* detail = JsonRead::object(parsed, "detail"))
        return JsonRead::text(*detail, "reason");
    return JsonRead::text(parsed, "detail");
}

Json callsObject(std::initializer_list<std::pair<const char*, Json>> entries)
{
    Json object = Json::object();
    for (const auto& [key, value] : entries)
        object[key] = value;
    return object;
}

} // namespace

CallsV2Client::CallsV2Client(Options options) : _options(std::move(options)) {}

qint64 CallsV2Client::deadlineMs(const QString& intent)
{
    static const QStringList unbounded{QStringLiteral("create"), QStringLiteral("ring"),   QStringLiteral("stopRinging"),
                                       QStringLiteral("ackRinging"), QStringLiteral("accept"), QStringLiteral("decline"),
                                       QStringLiteral("cancel"), QStringLiteral("join"),   QStringLiteral("mediaJoined")};
    static const QStringList fiveSeconds{QStringLiteral("leave"), QStringLiteral("end"), QStringLiteral("busy"),
                                         QStringLiteral("hold"), QStringLiteral("trace")};
    if (unbounded.contains(intent))
        return 0;
    if (fiveSeconds.contains(intent))
        return 5000;
    if (intent == QLatin1String("renewToken"))
        return 20000;
    throw std::invalid_argument(QString(QStringLiteral("No deadline registered for call intent \"") + intent
                                        + QLatin1Char('"')).toStdString());
}

std::optional<CallsV2Client::Answer> CallsV2Client::normaliseResponse(const QByteArray& body,
                                                                     const QString& defaultStatus)
{
    const Json reply = Json::parse(body.toStdString(), nullptr, false);
    if (!reply.is_object())
        return std::nullopt;
    const auto statusOf = [&reply](const char* key) -> std::optional<Json> {
        const auto it = reply.find(key);
        if (it == reply.end() || it->is_null())
            return std::nullopt;
        if (!it->is_string())
            throw std::invalid_argument(std::string("call intent reply \"") + key + "\" is not text");
        return *it;
    };
    Answer answer = Json::object();
    const auto success = reply.find("success");
    answer["success"] = success != reply.end() ? *success : Json(true);
    std::optional<Json> status = statusOf("session_status");
    if (!status)
        status = statusOf("status");
    answer["session_status"] = status.value_or(Json(defaultStatus.toStdString()));
    if (const auto error = reply.find("error"); error != reply.end() && !error->is_null())
        answer["error"] = *error;
    for (const char* key : {"call_id", "seq", "media", "pk", "expires_at", "participants", "call_type", "chat_room_id"}) {
        if (const auto it = reply.find(key); it != reply.end())
            answer[key] = *it;
    }
    return answer;
}

QString CallsV2Client::baseFor(const std::optional<QString>& given)
{
    const QString configured = callsTrimmedBase(_options.backendUrl ? _options.backendUrl() : QString());
    if (!given || given->isEmpty())
        return configured;
    const QString trimmed = callsTrimmedBase(*given);
    if (callsSameOrigin(QUrl(trimmed), QUrl(configured)))
        return trimmed;
    if (!_foreignBaseTraced) {
        _foreignBaseTraced = true;
        CallTraceOptions options;
        options.level = TraceLevel::warn;
        options.errorCode = TraceErrorCode::refused;
        Json fields = Json::object();
        fields["host"] = QUrl(trimmed).host().toStdString();
        options.fields = std::move(fields);
        traceCall(QStringLiteral("signal"), QStringLiteral("backend address of another host ignored"),
                  std::move(options));
    }
    return configured;
}

QCoro::Task<CallsV2Client::Reply> CallsV2Client::send(const Intent& intent, bool resend)
{
    Reply reply;
    const qint64 deadline = deadlineMs(intent.name);
    HttpRequest request;
    request.method = intent.method;
    try {
        QUrl url(baseFor(intent.base) + QStringLiteral("/api/v1/calls/") + BackendJsonClient::pathPart(intent.callId)
                 + intent.suffix);
        if (!intent.query.isEmpty()) {
            QUrlQuery query;
            query.setQueryItems(intent.query);
            url.setQuery(query);
        }
        request.url = url;
    } catch (...) {
        reply.error = std::current_exception();
        reply.detail = callsErrorText(reply.error);
        co_return reply;
    }
    request.setHeader("Content-Type", "application/json");
    if (intent.token && !intent.token->isEmpty())
        request.bearerToken = *intent.token;
    request.followRedirects = false;
    if (intent.body)
        request.body = QByteArray::fromStdString(intent.body->dump());
    if (deadline == 0)
        request.timeoutMs = kTransferTimeoutMs;

    auto state = std::make_shared<CallsSendState>();
    const int limit = resend ? kAttemptLimit : 1;
    try {
        QCoro::Task<HttpResponse> loop = callsSendLoop(_options.transport, _options.scheduler, request, state, limit,
                                                      _alive.guard());
        if (deadline == 0)
            reply.response = co_await std::move(loop);
        else
            reply.response = co_await withTimeout(std::move(loop), deadline);
    } catch (const TimeoutError&) {
        state->deadlinePassed = true;
        reply.error = std::make_exception_ptr(
            CallsDeadlineError(QString(intent.name + QStringLiteral(" exceeded its deadline")).toStdString()));
    } catch (...) {
        reply.error = std::current_exception();
    }
    reply.attempts = state->attempts;
    if (reply.error) {
        reply.timedOut = callsIsTimeout(reply.error);
        reply.detail = callsErrorText(reply.error) + QStringLiteral(" (attempts: %1)").arg(reply.attempts);
    }
    co_return reply;
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::posted(Intent intent)
{
    const Reply reply = co_await send(intent, true);
    std::optional<int> status = reply.response ? std::optional<int>(reply.response->status) : std::nullopt;
    if (!reply.response && reply.error) {
        // Not a refusal: no answer came, which the caller reports as such.
        const auto* refusal = failureAs<BackendApiException>(reply.error);
        if (refusal && refusal->kind() == BackendErrorKind::notFound)
            status = 404;
    }
    if (!status) {
        callsReport(intent, std::nullopt, reply.detail, reply.attempts,
                    reply.timedOut ? QStringLiteral("timeout") : QStringLiteral("network"));
        co_return std::nullopt;
    }
    // Any 2xx is a delivered intent.
    if (*status >= 200 && *status < 300) {
        try {
            co_return normaliseResponse(reply.response->body, intent.defaultStatus);
        } catch (const std::exception& error) {
            callsReport(intent, std::nullopt, QString::fromUtf8(error.what()), 1, QStringLiteral("network"));
            co_return std::nullopt;
        }
    }
    if (*status == 404 && intent.notFoundAnswer)
        co_return intent.notFoundAnswer;
    callsReport(intent, status, reply.response ? QStringLiteral("status %1").arg(*status) : reply.detail,
                std::max(1, reply.attempts), std::nullopt);
    co_return std::nullopt;
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::replayed(Intent intent)
{
    try {
        static_cast<void>(BackendJsonClient::pathPart(intent.callId));
    } catch (const BackendApiException&) {
        co_return std::nullopt;
    }
    const AliveGuard alive = _alive.guard();
    for (int tryNumber = 1; tryNumber <= kReplayTries; ++tryNumber) {
        const Reply reply = co_await send(intent, false);
        // Its account is gone (signed out while this waited): nobody is left to replay for.
        if (!alive)
            co_return std::nullopt;
        if (reply.response) {
            const int status = reply.response->status;
            if (status < 200 || status >= 300)
                co_return std::nullopt;
            try {
                co_return normaliseResponse(reply.response->body, intent.defaultStatus);
            } catch (const std::invalid_argument&) {
                // A reply that does not normalise counts as a failed try.
            }
        }
        if (tryNumber < kReplayTries) {
            co_await RetryBackoff::wait(_options.scheduler, kReplayGapMs);
            if (!alive)
                co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::create(QString token, QString callId,
                                                                      QStringList calleeIds, QString chatId,
                                                                      QString media)
{
    Json callees = Json::array();
    for (const QString& id : calleeIds)
        callees.push_back(id.toStdString());
    Intent intent;
    intent.name = QStringLiteral("create");
    intent.method = "PUT";
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.body = callsObject({{"chat_id", chatId.toStdString()}, {"callee_ids", callees}, {"media", media.toStdString()}});
    intent.defaultStatus = QStringLiteral("initiated");
    const Reply reply = co_await send(intent, true);
    if (!reply.response)
        co_return std::nullopt;
    const int status = reply.response->status;
    if (status == 409 && callsRefusalReason(reply.response->body) == QStringLiteral("caller_already_in_a_call"))
        throw UserBusyException();
    if (status < 200 || status >= 300)
        co_return std::nullopt;
    try {
        co_return normaliseResponse(reply.response->body, intent.defaultStatus);
    } catch (const std::invalid_argument&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::ring(QString token, QString callId,
                                                                    std::optional<QStringList> recipients)
{
    Intent intent;
    intent.name = QStringLiteral("ring");
    intent.suffix = QStringLiteral("/ring");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    Json body = Json::object();
    if (recipients) {
        Json list = Json::array();
        for (const QString& id : *recipients)
            list.push_back(id.toStdString());
        body["recipients"] = std::move(list);
    }
    intent.body = std::move(body);
    intent.defaultStatus = QStringLiteral("ringing");
    const Reply reply = co_await send(intent, true);
    if (!reply.response)
        co_return std::nullopt;
    const int status = reply.response->status;
    if (status == 409 && recipients)
        throw CallInviteException(callsRefusalReason(reply.response->body));
    if (status < 200 || status >= 300)
        co_return std::nullopt;
    try {
        co_return normaliseResponse(reply.response->body, intent.defaultStatus);
    } catch (const std::invalid_argument&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::ackRinging(std::optional<QString> token,
                                                                          std::optional<QString> ackToken,
                                                                          QString callId, std::optional<QString> baseUrl)
{
    Intent intent;
    intent.name = QStringLiteral("ackRinging");
    intent.suffix = QStringLiteral("/ringing");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.base = std::move(baseUrl);
    Json body = Json::object();
    if (ackToken)
        body["ack_token"] = ackToken->toStdString();
    intent.body = std::move(body);
    intent.defaultStatus = QStringLiteral("ringing");
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::accept(QString token, QString byEndpoint,
                                                                      QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("accept");
    intent.suffix = QStringLiteral("/accept");
    intent.query = {{QStringLiteral("by_endpoint"), byEndpoint}};
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("ongoing");
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::decline(QString token, QString callId,
                                                                       std::optional<QString> reason)
{
    Intent intent;
    intent.name = QStringLiteral("decline");
    intent.suffix = QStringLiteral("/decline");
    if (reason)
        intent.query = {{QStringLiteral("reason"), *reason}};
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("declined");
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::cancel(QString token, QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("cancel");
    intent.suffix = QStringLiteral("/cancel");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("cancelled");
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::join(QString token, QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("join");
    intent.suffix = QStringLiteral("/join");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("ongoing");
    intent.notFoundAnswer = callsObject({{"success", false}, {"session_status", "ended"}, {"error", "not_found"}});
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::leave(QString token, std::optional<QString> deviceId,
                                                                     QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("leave");
    intent.suffix = QStringLiteral("/leave");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    if (deviceId)
        intent.body = callsObject({{"device_id", deviceId->toStdString()}});
    intent.defaultStatus = QStringLiteral("ongoing");
    co_return co_await replayed(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::end(QString token, QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("end");
    intent.suffix = QStringLiteral("/end");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("ended");
    co_return co_await replayed(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::mediaJoined(QString token,
                                                                           std::optional<QString> deviceId,
                                                                           QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("mediaJoined");
    intent.suffix = QStringLiteral("/media-joined");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    if (deviceId)
        intent.body = callsObject({{"device_id", deviceId->toStdString()}});
    intent.defaultStatus = QStringLiteral("ongoing");
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::renewToken(QString token, QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("renewToken");
    intent.suffix = QStringLiteral("/token");
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("ongoing");
    co_return co_await posted(std::move(intent));
}

QCoro::Task<std::optional<CallsV2Client::Answer>> CallsV2Client::hold(QString token, bool held, QString callId)
{
    Intent intent;
    intent.name = QStringLiteral("hold");
    intent.suffix = QStringLiteral("/hold");
    intent.query = {{QStringLiteral("held"), held ? QStringLiteral("true") : QStringLiteral("false")}};
    intent.token = std::move(token);
    intent.callId = std::move(callId);
    intent.defaultStatus = QStringLiteral("ongoing");
    co_return co_await posted(std::move(intent));
}

} // namespace tolvik
