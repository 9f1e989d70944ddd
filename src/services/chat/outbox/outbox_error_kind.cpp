#include "services/chat/outbox/outbox_error_kind.h"

#include "services/auth_http/dio_request.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_service_errors.h"
#include "services/gateway/gateway_types.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include <QRegularExpression>

#include <optional>

namespace tolvik {

namespace {

bool outboxBodyNamesDuplicate(const QString& body)
{
    const QString lower = body.toLower();
    return lower.contains(QLatin1String("23505")) || lower.contains(QLatin1String("duplicate key"))
           || lower.contains(QLatin1String("already exists"));
}

OutboxErrorKind outboxKindOfStatus(int status, const QString& body)
{
    if (outboxBodyNamesDuplicate(body))
        return OutboxErrorKind::duplicate;
    switch (status) {
    case 401:
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return OutboxErrorKind::transient;
    default:
        return OutboxErrorKind::permanent;
    }
}

bool outboxTextHasStatus(const QString& text, int code)
{
    // The bare-number test covers every prefixed form ("statusCode: 503",
    // "code: '503'"), so it alone decides.
    const QRegularExpression pattern(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(code));
    return pattern.match(text).hasMatch();
}

bool outboxTextHasAnyStatus(const QString& text, std::initializer_list<int> codes)
{
    for (const int code : codes) {
        if (outboxTextHasStatus(text, code))
            return true;
    }
    return false;
}

bool outboxContainsAny(const QString& lower, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (lower.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

QString outboxErrorText(const std::exception_ptr& error)
{
    if (const auto* http = failureAs<BackendHttpException>(error))
        return http->toString();
    return exceptionText(error, QString());
}

std::optional<OutboxErrorKind> outboxTypedKind(const std::exception_ptr& error)
{
    if (const auto* http = failureAs<BackendHttpException>(error))
        return outboxKindOfStatus(http->status(), http->body());
    if (const auto* api = failureAs<ApiStatusException>(error))
        return outboxKindOfStatus(api->status(), api->message());
    if (const auto* room = failureAs<RoomCommandException>(error))
        return outboxKindOfStatus(room->statusCode(), room->message() + u' ' + room->code().value_or(QString()));
    if (const auto* dio = failureAs<DioException>(error)) {
        if (dio->response())
            return outboxKindOfStatus(dio->response()->status, QString::fromUtf8(dio->response()->body));
        if (dio->error())
            return classifyOutboxError(dio->error());
        return dio->kind() == DioErrorKind::BadCertificate || dio->kind() == DioErrorKind::Unknown
                   ? std::optional<OutboxErrorKind>()
                   : OutboxErrorKind::transient;
    }
    if (const auto* backend = failureAs<BackendApiException>(error)) {
        // No status means no answer came (signed out, no connection).
        if (!backend->status())
            return OutboxErrorKind::transient;
        return outboxKindOfStatus(*backend->status(), backend->message() + u' ' + toJsonString(backend->details()));
    }
    if (failureAs<TransportError>(error) || failureAs<GatewaySendException>(error) || failureAs<NotSignedInException>(error))
        return OutboxErrorKind::transient;
    return std::nullopt;
}

} // namespace

OutboxErrorKind classifyOutboxErrorText(const QString& text)
{
    const QString lower = text.toLower();
    if (outboxBodyNamesDuplicate(lower))
        return OutboxErrorKind::duplicate;
    if (outboxContainsAny(lower, {"not signed in", "socketexception", "clientexception", "timeoutexception",
                                  "timed out", "timeout", "failed host lookup", "network", "offline",
                                  "connection closed", "connection refused", "connection reset",
                                  "handshakeexception"}))
        return OutboxErrorKind::transient;
    if (outboxTextHasAnyStatus(text, {429}) || outboxContainsAny(lower, {"rate limit", "too many requests"}))
        return OutboxErrorKind::transient;
    if (outboxTextHasAnyStatus(text, {500, 502, 503, 504})
        || outboxContainsAny(lower, {"internal server error", "bad gateway", "service unavailable", "gateway timeout"}))
        return OutboxErrorKind::transient;
    return OutboxErrorKind::permanent;
}

OutboxErrorKind classifyOutboxError(const std::exception_ptr& error)
{
    if (!error)
        return OutboxErrorKind::permanent;
    if (const auto typed = outboxTypedKind(error))
        return *typed;
    return classifyOutboxErrorText(outboxErrorText(error));
}

} // namespace tolvik
