#include "services/backend/backend_request.h"

#include "services/http/http_transport.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/large_json.h"

#include <stdexcept>

namespace tolvik {

namespace {

void dropBackendAuthorizationHeader(HttpRequest& request)
{
    request.headers.removeIf([](const QPair<QByteArray, QByteArray>& header) {
        return QByteArrayView(header.first).compare(QByteArrayView("Authorization"), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

BackendBearer BackendBearer::account(std::optional<QString> token, std::function<void()> refuseUnsigned)
{
    BackendBearer bearer;
    bearer._placement = Placement::account;
    bearer._token = std::move(token);
    bearer._refuseUnsigned = std::move(refuseUnsigned);
    return bearer;
}

BackendBearer BackendBearer::checkedHost(QString token)
{
    BackendBearer bearer;
    bearer._placement = Placement::checkedHost;
    bearer._token = std::move(token);
    return bearer;
}

BackendBearer BackendBearer::none()
{
    return BackendBearer();
}

void attachBackendBearer(HttpRequest& request, const BackendBearer& bearer)
{
    switch (bearer._placement) {
    case BackendBearer::Placement::account:
        if (!bearer._token || bearer._token->isEmpty()) {
            if (bearer._refuseUnsigned)
                bearer._refuseUnsigned();
            throw std::logic_error("a request without a token must be refused");
        }
        request.bearerToken = *bearer._token;
        return;
    case BackendBearer::Placement::checkedHost:
        dropBackendAuthorizationHeader(request);
        request.bearerToken.clear();
        if (bearer._token && !bearer._token->isEmpty())
            request.setHeader("Authorization", "Bearer " + bearer._token->toUtf8());
        return;
    case BackendBearer::Placement::none:
        return;
    }
}

BackendReply::~BackendReply()
{
    if (failureBodyBytes >= kLargeJsonBytes && !failureBody.is_null())
        destroyOnPool(std::move(failureBody));
}

QCoro::Task<Json> decodeBackendBody(QByteArray body)
{
    if (body.trimmed().isEmpty())
        co_return Json();
    auto parsing = parseLargeJson(body);
    std::optional<Json> parsed = co_await std::move(parsing);
    if (parsed)
        co_return std::move(*parsed);
    co_return Json(QString::fromUtf8(body));
}

QCoro::Task<BackendReply> sendBackendRequest(HttpTransport& transport, HttpRequest request, BackendBearer bearer)
{
    attachBackendBearer(request, bearer);
    BackendReply reply;
    reply.response = co_await transport.send(std::move(request));
    if (isBackendSuccess(reply.response.status))
        co_return std::move(reply);
    auto decoding = decodeBackendBody(reply.response.body);
    reply.failureBody = co_await std::move(decoding);
    reply.failureBodyBytes = reply.response.body.size();
    reply.failure = BackendError::fromAnswer(reply.response.status, reply.failureBody,
                                             QByteArrayView(reply.response.header("retry-after")));
    co_return std::move(reply);
}

QCoro::Task<HttpResponse> sendAsAccount(HttpTransport& transport, HttpRequest request, std::optional<QString> token,
                                        std::function<void()> refuseUnsigned)
{
    attachBackendBearer(request, BackendBearer::account(std::move(token), std::move(refuseUnsigned)));
    co_return co_await transport.send(std::move(request));
}

} // namespace tolvik
