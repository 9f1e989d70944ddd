#include "services/auth/auth_api_error.h"

namespace tolvik {

namespace {

// Status 0: refused here before anything was sent (no address, no session, ...).
BackendError authRefusal(int status, const QString& code, const QString& message)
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
    return error;
}

} // namespace

AuthApiError::AuthApiError(int status, QString code, QString message)
    : BackendApiException(authRefusal(status, code, message), message.toStdString())
    , _serviceCode(std::move(code))
{
}

} // namespace tolvik
