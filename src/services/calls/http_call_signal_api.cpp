#include "services/calls/http_call_signal_api.h"

#include "services/backend/backend_error.h"
#include "services/http/http_transport.h"
#include "utils/json/json_read.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/large_json.h"

#include <QUrl>

namespace tolvik {

HttpCallSignalApi::HttpCallSignalApi(Options options) : _options(std::move(options)) {}

QCoro::Task<HttpResponse> HttpCallSignalApi::get(QString pathAndQuery)
{
    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(_options.backendUrl() + QStringLiteral("/api/v1") + pathAndQuery);
    request.setHeader("Content-Type", "application/json");
    std::optional<QString> token;
    if (_options.accessToken)
        token = co_await _options.accessToken();
    if (token && !token->isEmpty())
        request.bearerToken = *token;
    co_return co_await _options.transport.send(std::move(request));
}

QCoro::Task<std::optional<Json>> HttpCallSignalApi::getObject(QString pathAndQuery)
{
    const HttpResponse response = co_await get(std::move(pathAndQuery));
    if (!isBackendSuccess(response.status))
        co_return std::nullopt;
    // A long list of invitations is parsed on the CPU pool.
    std::optional<Json> body = co_await parseLargeJson(response.body);
    if (!body || !body->is_object())
        co_return std::nullopt;
    co_return body;
}

QCoro::Task<std::vector<Json>> HttpCallSignalApi::fetchPendingInvitations()
{
    std::optional<Json> body = co_await getObject(QStringLiteral("/calls/pending-invitations"));
    if (!body)
        co_return std::vector<Json>();
    std::vector<Json> invitations = JsonRead::objectList(*body, "invitations");
    // The rest of a long answer is freed on the CPU pool.
    destroyOnPool(std::move(*body));
    co_return invitations;
}

QCoro::Task<std::optional<Json>> HttpCallSignalApi::fetchCallState(QString sessionId)
{
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(sessionId));
    co_return co_await getObject(QStringLiteral("/calls/call-state?session=") + encoded);
}

QCoro::Task<CallStateAnswer> HttpCallSignalApi::readCallState(QString sessionId)
{
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(sessionId));
    const HttpResponse response = co_await get(QStringLiteral("/calls/call-state?session=") + encoded);
    if (response.status == 403 || response.status == 404)
        co_return CallStateAnswer::goneAnswer();
    if (!isBackendSuccess(response.status))
        co_return CallStateAnswer::failedAnswer();
    std::optional<Json> body = co_await parseLargeJson(response.body);
    if (!body || !body->is_object())
        co_return CallStateAnswer::failedAnswer();
    co_return CallStateAnswer::of(std::move(*body));
}

} // namespace tolvik
