#include "services/auth/auth_api_error.h"

namespace tolvik {

namespace {

// Status 0: refused here before anything was sent (no address, no session, ...).
BackendError authRefusal(int status, const QString& code, const QString& message, std::optional<qint64> retryAfterMs)
{
    if (status <= 0) {
        BackendError local = BackendError::of(std::nullopt, code, message);
        local.kind = BackendErrorKind::refused;
        return local;
    }
    BackendError error = BackendError::fromAnswer(status, Json());
    if (!code.isEmpty())
        error.code = code;
    error.message = message;
    error.retryAfterMs = retryAfterMs;
    return error;
}

} // namespace

AuthApiError::AuthApiError(int status, QString code, QString message, std::optional<qint64> retryAfterMs)
    : BackendApiException(authRefusal(status, code, message, retryAfterMs), message.toStdString())
    , _serviceCode(std::move(code))
{
}

} // namespace tolvik
