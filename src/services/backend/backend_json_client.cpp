#include "services/backend/backend_json_client.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_request.h"
#include "services/http/http_transport.h"
#include "utils/async/completer.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/paths/url_parts.h"
#include "utils/time/clock.h"

#include <QUrl>

namespace tolvik {
namespace backend_json_client_detail {

// Waits on the process scheduler, so a FakeClock drives the repeats in tests.
[[nodiscard]] QCoro::Task<void> waitBeforeRepeat(qint64 ms)
{
    Completer<void> completer;
    Scheduler::instance().singleShot(ms, [completer]() mutable { completer.complete(); });
    co_await completer.task();
}

// "a=1&b=x%20y": keys and values fully percent-encoded ("+" too, which some
// servers read as a space); a list value repeats its key.
QString encodedQuery(const Json& query)
{
    QStringList pairs;
    if (!query.is_object())
        return {};
    const auto appendPair = [&pairs](const std::string& key, const Json& value) {
        const QString text = displayText(value);
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    };
    for (auto it = query.begin(); it != query.end(); ++it) {
        if (it.value().is_null())
            continue;
        if (it.value().is_array()) {
            for (const Json& item : it.value()) {
                if (!item.is_null())
                    appendPair(it.key(), item);
            }
        } else {
            appendPair(it.key(), it.value());
        }
    }
    return pairs.join(QLatin1Char('&'));
}

struct SendPlan
{
    AccessTokenSource tokens;
    QByteArray method;
    QString basePath;
    QString path;
    BackendRequestBody body;
    Json query;
    qint64 receiveTimeoutMs = BackendJsonClient::kDefaultReceiveTimeoutMs;
    qint64 connectTimeoutMs = BackendJsonClient::kConnectTimeoutMs;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool jsonContentType = true;
    bool noAutoRetry = false;
    HttpTransport* transport = nullptr; // none: the process's
    qint64 totalTimeoutMs = 0;          // the whole exchange; 0: none
};

HttpRequest buildBackendRequest(const SendPlan& plan)
{
    HttpRequest request;
    request.method = plan.method;
    // Joined as text: the path's segments were encoded one by one already.
    QUrl url(AppConstants::backendUrl() + plan.basePath + plan.path, QUrl::TolerantMode);
    const QString query = encodedQuery(plan.query);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    request.url = url;
    request.connectTimeoutMs = plan.connectTimeoutMs;
    request.receiveTimeoutMs = plan.receiveTimeoutMs;
    request.timeoutMs = plan.totalTimeoutMs;
    if (plan.body.isMultipart()) {
        request.multipart = plan.body.parts();
    } else {
        if (plan.jsonContentType)
            request.setHeader("Content-Type", "application/json");
        if (plan.body.json())
            request.body = toJsonBytes(*plan.body.json());
        else if (plan.body.text())
            request.body = *plan.body.text();
    }
    for (const auto& [name, value] : plan.headers)
        request.setHeader(name, value);
    return request;
}

// The answer of any status; a failure before one throws BackendApiException.
[[nodiscard]] QCoro::Task<BackendReply> replyFromBackend(SendPlan plan)
{
    const std::optional<QString> token = plan.tokens ? plan.tokens() : std::nullopt;
    const auto refuseUnsigned = [] { throw BackendApiException::notAuthenticated(); };
    if (!token || token->isEmpty())
        refuseUnsigned();

    // A form's parts may be streams read once, so a form is never sent twice.
    const bool mayRepeat = !plan.body.isMultipart() && !plan.noAutoRetry;
    static constexpr qint64 repeatWaitsMs[] = {250, 750};

    // Built once: a repeat goes where the first attempt went, even when the backend
    // address changed meanwhile (another server, or a later test's stand-in).
    const HttpRequest request = buildBackendRequest(plan);
    for (int repeats = 0;; ++repeats) {
        std::optional<TransportError> failure;
        try {
            co_return co_await sendBackendRequest(plan.transport ? *plan.transport : HttpTransport::instance(), request,
                                                  BackendBearer::account(token, refuseUnsigned));
        } catch (const TransportError& error) {
            failure = error;
        }
        if (mayRepeat && repeats < 2 && isPreSendFailure(*failure)) {
            co_await waitBeforeRepeat(repeatWaitsMs[repeats]);
            continue;
        }
        throw BackendApiException(BackendError::fromTransport(*failure));
    }
}

[[nodiscard]] QCoro::Task<Json> sendToBackend(SendPlan plan)
{
    BackendReply reply = co_await replyFromBackend(std::move(plan));
    if (reply.failure)
        throw BackendApiException(std::move(*reply.failure));
    auto decoding = decodeBackendBody(std::move(reply.response.body));
    co_return co_await std::move(decoding);
}

} // namespace backend_json_client_detail

BackendRequestBody BackendRequestBody::jsonText(QByteArray text)
{
    BackendRequestBody body;
    body._text = std::move(text);
    return body;
}

BackendRequestBody BackendRequestBody::multipart(QList<HttpMultipartPart> parts)
{
    BackendRequestBody body;
    body._parts = std::move(parts);
    body._isMultipart = true;
    return body;
}

BackendJsonClient::BackendJsonClient(AccessTokenSource tokens, QString basePath, qint64 receiveTimeoutMs,
                                     qint64 connectTimeoutMs)
    : _tokens(std::move(tokens))
    , _basePath(std::move(basePath))
    , _receiveTimeoutMs(receiveTimeoutMs)
    , _connectTimeoutMs(connectTimeoutMs)
{
}

BackendJsonClient BackendJsonClient::over(HttpTransport& transport) &&
{
    _transport = &transport;
    return std::move(*this);
}

BackendJsonClient BackendJsonClient::signedOut(QString basePath, qint64 receiveTimeoutMs, qint64 connectTimeoutMs)
{
    return BackendJsonClient(AccessTokenSource(), std::move(basePath), receiveTimeoutMs, connectTimeoutMs);
}

std::optional<QString> BackendJsonClient::currentToken() const
{
    std::optional<QString> token = _tokens ? _tokens() : std::nullopt;
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<Json> BackendJsonClient::get(QString path, Json query) const
{
    return backend_json_client_detail::sendToBackend(
        {_tokens, "GET", _basePath, std::move(path), {}, std::move(query), _receiveTimeoutMs, _connectTimeoutMs, {}, true, false, _transport});
}

QCoro::Task<Json> BackendJsonClient::post(QString path, BackendRequestBody body) const
{
    return backend_json_client_detail::sendToBackend(
        {_tokens, "POST", _basePath, std::move(path), std::move(body), Json(), _receiveTimeoutMs, _connectTimeoutMs, {}, true, false, _transport});
}

QCoro::Task<Json> BackendJsonClient::put(QString path, BackendRequestBody body) const
{
    return backend_json_client_detail::sendToBackend(
        {_tokens, "PUT", _basePath, std::move(path), std::move(body), Json(), _receiveTimeoutMs, _connectTimeoutMs, {}, true, false, _transport});
}

QCoro::Task<Json> BackendJsonClient::patch(QString path, Json body, Json query) const
{
    return backend_json_client_detail::sendToBackend(
        {_tokens, "PATCH", _basePath, std::move(path), BackendRequestBody(std::move(body)), std::move(query), _receiveTimeoutMs, _connectTimeoutMs, {}, true, false, _transport});
}

QCoro::Task<Json> BackendJsonClient::del(QString path, Json query, std::optional<qint64> receiveTimeoutMs) const
{
    return backend_json_client_detail::sendToBackend({_tokens, "DELETE", _basePath, std::move(path), {}, std::move(query),
                                                      receiveTimeoutMs.value_or(_receiveTimeoutMs), _connectTimeoutMs, {}, true, false,
                                                      _transport});
}

QCoro::Task<Json> BackendJsonClient::delWithin(QString path, Json query, qint64 totalTimeoutMs) const
{
    return backend_json_client_detail::sendToBackend({_tokens, "DELETE", _basePath, std::move(path), {}, std::move(query),
                                                      _receiveTimeoutMs, _connectTimeoutMs, {}, true, false, _transport,
                                                      totalTimeoutMs});
}

QCoro::Task<BackendAnswer> BackendJsonClient::exchange(BackendExchange call) const
{
    backend_json_client_detail::SendPlan plan{_tokens, call.method, _basePath, std::move(call.path),
                                              call.body ? BackendRequestBody(std::move(*call.body)) : BackendRequestBody(),
                                              std::move(call.query), _receiveTimeoutMs, _connectTimeoutMs,
                                              std::move(call.headers), call.jsonContentType, call.noAutoRetry, _transport};
    BackendReply reply = co_await backend_json_client_detail::replyFromBackend(std::move(plan));
    BackendAnswer answer;
    answer.status = reply.response.status;
    answer.headers = reply.response.headers;
    if (reply.failure) {
        answer.body = std::move(reply.failureBody);
        answer.failure = std::move(reply.failure);
    } else {
        auto decoding = decodeBackendBody(std::move(reply.response.body));
        answer.body = co_await std::move(decoding);
    }
    co_return answer;
}

QByteArray BackendAnswer::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

BackendApiException BackendJsonClient::refusal(int status, const Json& body)
{
    return BackendApiException(BackendError::fromAnswer(status, body));
}

QString BackendJsonClient::pathPart(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
        || segment.contains(QLatin1Char('/')))
        throw BackendApiException::notFound();
    // The shared encoder also encodes the few marks a URI component may keep;
    // give them back. "%21" and the like can only come from the marks
    // themselves, since a literal "%" is encoded as "%25".
    QString encoded = tolvik::pathPart(segment);
    static const std::pair<const char*, QChar> keptMarks[] = {
        {"%21", QLatin1Char('!')}, {"%2A", QLatin1Char('*')}, {"%27", QLatin1Char('\'')},
        {"%28", QLatin1Char('(')}, {"%29", QLatin1Char(')')},
    };
    for (const auto& [escape, mark] : keptMarks)
        encoded.replace(QLatin1String(escape), QString(mark), Qt::CaseInsensitive);
    return encoded;
}

Json jsonObject(const Json& value)
{
    if (!value.is_object())
        throw JsonFormatError("expected a JSON object");
    return value;
}

Json jsonObject(Json&& value)
{
    if (!value.is_object())
        throw JsonFormatError("expected a JSON object");
    return std::move(value);
}

Json envelopeData(const Json& value)
{
    if (!value.is_object())
        return Json();
    const auto it = value.find("data");
    return it == value.end() ? Json() : *it;
}

} // namespace tolvik
