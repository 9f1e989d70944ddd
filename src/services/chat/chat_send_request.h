#pragma once

#include "services/chat/send_permit.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ApiService;
class HttpTransport;
struct ChatSendFields;

struct ChatSendRequestOptions
{
    // The access token of the sending account (refreshed when near expiry). None: nobody
    // is signed in for this send, which fails before anything is sent.
    std::function<QCoro::Task<std::optional<QString>>()> tokenSource;
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    // Sent as "Idempotency-Key"; empty: the body's "id" (the client id).
    QString idempotencyKey;
    // Limit for the whole exchange; 0 = the transport's usual limits.
    qint64 timeoutMs = 0;
    // Throws what a caller without a permit reports when there is no token.
    // Default: "BackendMessageSource: not signed in".
    std::function<void()> signedOut;
};

// The one HTTP send of a chat message, POST "/api/v1/chat/send": the body's
// "id" also goes as "Idempotency-Key". With a permit: its pre-send check is
// awaited, it is checked against the token before the request and again
// after a 401 (SendWithheldException, NotSignedInException). Any 2xx answers
// the decoded object (JsonFormatError when it is none); any other status
// throws BackendHttpException("send", ...) with the capped retry-after.
[[nodiscard]] QCoro::Task<Json> postChatSend(Json body, std::optional<SendPermit> permit,
                                             ChatSendRequestOptions options = {});

// The same send over an account's ApiService: its fresh token (else its token as it
// is), its transport; without a token and permit it throws ApiError "Not signed in.".
// Nothing of `api` is kept past the call.
[[nodiscard]] QCoro::Task<Json> sendChatMessage(const ApiService& api, const ChatSendFields& message,
                                                QString idempotencyKey,
                                                std::optional<SendPermit> permit = std::nullopt);

} // namespace tolvik
