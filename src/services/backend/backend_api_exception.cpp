#include "services/backend/backend_api_exception.h"

#include "services/http/connection_loss.h"
#include "utils/async/async_errors.h"

#include <typeinfo>

namespace tolvik {

BackendApiException::BackendApiException(BackendError error) : _error(std::move(error))
{
    if (!_error.details.is_object())
        _error.details = Json::object();
    _what = toString().toStdString();
}

BackendApiException::BackendApiException(BackendError error, std::string what)
    : _error(std::move(error))
    , _what(std::move(what))
{
    if (!_error.details.is_object())
        _error.details = Json::object();
}

BackendApiException::BackendApiException(std::optional<int> status, QString code, QString message, Json details)
    : BackendApiException(BackendError::of(status, std::move(code), std::move(message), std::move(details)))
{
}

QString BackendApiException::toString() const
{
    const QString statusText = _error.status ? QString::number(*_error.status) : QStringLiteral("null");
    return QStringLiteral("BackendApiException(%1, %2): %3").arg(statusText, _error.code, _error.message);
}

const char* BackendApiException::what() const noexcept
{
    return _what.c_str();
}

const BackendApiException* plainBackendApiException(const std::exception& error)
{
    const auto* backend = dynamic_cast<const BackendApiException*>(&error);
    return backend && typeid(*backend) == typeid(BackendApiException) ? backend : nullptr;
}

BackendApiException BackendApiException::notAuthenticated()
{
    return BackendApiException(BackendError::notAuthenticated());
}

BackendApiException BackendApiException::notFound()
{
    return BackendApiException(404, QString::fromLatin1(kNotFound), QStringLiteral("Not found"));
}

BackendApiException BackendApiException::networkError(const QString& reason)
{
    Json details = Json::object();
    details["reason"] = reason;
    return BackendApiException(std::nullopt, QString::fromLatin1(kNetworkError),
                               QStringLiteral("Couldn't reach the server."), std::move(details));
}

bool gaveNoAnswer(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    if (const auto* backend = failureAs<BackendApiException>(failure))
        return backend->kind() == BackendErrorKind::network || backend->kind() == BackendErrorKind::timeout;
    if (const auto* transport = failureAs<TransportError>(failure))
        return isConnectionLoss(transport->kind());
    return failureAs<TimeoutError>(failure) != nullptr;
}

} // namespace tolvik
