#pragma once

#include "services/chat/sync/i_message_source.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class ChatService;
class GatewayClient;
class HttpTransport;

// What a source speaks through: one account's token, transport, gateway and chat service.
struct BackendMessageSourceOptions
{
    // The access token of each request; none: not signed in.
    std::function<QCoro::Task<std::optional<QString>>()> tokenSource;
    HttpTransport* transport = nullptr; // required
    // The realtime connection to try first; none (or no connection): HTTP only.
    std::function<GatewayClient*()> gatewayClient;
    ChatService* chat = nullptr; // required
};

// The wire side of chat messages over the backend: a send goes as the
// gateway's "send" when the gateway is open for the permit's owner (15 s for
// the acknowledgement), else as POST "/api/v1/chat/send", with one body and
// one idempotency key for both; ranges and history pages are read over HTTP.
// Failures of the gateway attempt never reach the caller; refusals over HTTP
// are BackendHttpException. A source that ends while a call awaits sends
// nothing more: a send not yet out fails NotSignedInException, a read
// BackendApiException::notAuthenticated().
class BackendMessageSource final : public IMessageSource
{
public:
    static constexpr qint64 kRequestTimeoutMs = 15000;
    static constexpr int kFetchRangeLimit = 1000;
    static constexpr int kBoundedErrorLength = 500;

    explicit BackendMessageSource(BackendMessageSourceOptions options = {});

    [[nodiscard]] QCoro::Task<ChatMessage> send(ChatMessage message, SendPermit permit) override;
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> fetchRange(QString roomId, qint64 firstSeq, qint64 lastSeq,
                                                             std::optional<QString> clearedAt) override;
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> fetchPage(QString roomId, std::optional<QString> clearedAt,
                                                            int pageSize = 50) override;

    // The send body of a message (the same for the gateway and HTTP); its
    // "metadata" carries only the device id, when known. Throws
    // std::invalid_argument for a message without a room.
    static Json sendBody(const ChatMessage& message, const std::optional<QString>& deviceId);
    // The refusal sentence of a 403 whose body is {"detail": "<non-empty text>"}.
    static std::optional<QString> sendRefusalText(const std::exception& error);
    static std::optional<QString> sendRefusalText(const std::exception_ptr& error);
    // The error's text, cut to its first 500 characters.
    static QString boundedErrorString(const std::exception_ptr& error);

private:
    [[nodiscard]] QCoro::Task<std::optional<Json>> trySocketSend(const Json& body, const SendPermit& permit);
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> fetchRows(QString operation, QString pathAndQuery);
    ChatService& chat() const;

    BackendMessageSourceOptions _options;
    AliveToken _alive;
};

} // namespace tolvik
