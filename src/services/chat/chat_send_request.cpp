#include "services/chat/chat_send_request.h"

#include "core/config/app_constants.h"
#include "models/chat/composer/chat_send_fields.h"
#include "services/api/api_service.h"
#include "services/auth/token_refresh.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_error.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/large_json.h"

#include <stdexcept>

namespace tolvik {

QCoro::Task<Json> postChatSend(Json body, std::optional<SendPermit> permit, ChatSendRequestOptions options)
{
    if (permit && permit->preSendCheck) {
        bool wanted = false;
        try {
            wanted = co_await permit->preSendCheck();
        } catch (...) {
            // A check that cannot answer does not let the send go.
            wanted = false;
        }
        if (!wanted)
            throw SendWithheldException();
    }
    // No token source is nobody: a send is never made as whoever the process shows signed in.
    std::optional<QString> token;
    if (options.tokenSource)
        token = co_await options.tokenSource();
    if (token && token->isEmpty())
        token.reset();
    if (permit) {
        permit->check(token);
    } else if (!token) {
        if (options.signedOut)
            options.signedOut();
        throw std::runtime_error("BackendMessageSource: not signed in");
    }

    const auto id = body.find("id");
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(AppConstants::backendUrl() + QStringLiteral("/api/v1/chat/send"), QUrl::TolerantMode);
    request.bearerToken = *token;
    request.setHeader("Content-Type", "application/json");
    if (!options.idempotencyKey.isEmpty())
        request.setHeader("Idempotency-Key", options.idempotencyKey.toUtf8());
    else if (id != body.end() && id->is_string())
        request.setHeader("Idempotency-Key", QByteArray::fromStdString(id->get<std::string>()));
    request.body = toJsonBytes(body);
    if (options.timeoutMs > 0)
        request.timeoutMs = options.timeoutMs;
    HttpTransport& transport = options.transport ? *options.transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(request));

    if (response.status == 401 && permit) {
        std::optional<QString> again = co_await options.tokenSource();
        if (again && again->isEmpty())
            again.reset();
        permit->checkRefusal(again);
    }
    if (!response.isSuccess())
        throw BackendHttpException(QStringLiteral("send"), response.status, QString::fromUtf8(response.body),
                                   BackendError::retryAfterFromHeader(response.header("retry-after")));
    std::optional<Json> answer = co_await parseLargeJson(response.body);
    if (!answer || !answer->is_object())
        throw JsonFormatError("expected a JSON object");
    co_return std::move(*answer);
}

namespace {

[[noreturn]] void chatSendRequestSignedOut()
{
    throw ApiError(QStringLiteral("Not signed in."));
}

} // namespace

QCoro::Task<Json> sendChatMessage(const ApiService& api, const ChatSendFields& message, QString idempotencyKey,
                                  std::optional<SendPermit> permit)
{
    const ApiService::Options& apiOptions = api.options();
    ChatSendRequestOptions options;
    if (apiOptions.freshToken) {
        options.tokenSource = apiOptions.freshToken;
    } else if (apiOptions.token) {
        options.tokenSource = [token = apiOptions.token]() -> QCoro::Task<std::optional<QString>> { co_return token(); };
    } else {
        options.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    }
    options.transport = apiOptions.transport;
    options.idempotencyKey = std::move(idempotencyKey);
    options.signedOut = &chatSendRequestSignedOut;
    return postChatSend(message.toRequestBody(), std::move(permit), std::move(options));
}

} // namespace tolvik
