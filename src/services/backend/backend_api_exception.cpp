#include "services/backend/backend_api_exception.h"

namespace tolvik {

namespace {

BackendError backendErrorOfParts(std::optional<int> status, QString code, QString message, Json details)
{
    BackendError error;
    error.status = status;
    if (status)
        error.kind = backendErrorKindOfStatus(*status);
    else
        error.kind = code == QLatin1String(BackendApiException::kNotAuthenticated) ? BackendErrorKind::unauthorised
                                                                                   : BackendErrorKind::network;
    error.code = std::move(code);
    error.message = std::move(message);
    error.details = details.is_object() ? std::move(details) : Json::object();
    return error;
}

} // namespace

BackendApiException::BackendApiException(BackendError error) : _error(std::move(error))
{
    if (!_error.details.is_object())
        _error.details = Json::object();
    _what = toString().toStdString();
}

BackendApiException::BackendApiException(std::optional<int> status, QString code, QString message, Json details)
    : BackendApiException(backendErrorOfParts(status, std::move(code), std::move(message), std::move(details)))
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

} // namespace tolvik
