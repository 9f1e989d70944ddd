#include "services/backend/backend_api_exception.h"

namespace tolvik {

BackendApiException::BackendApiException(std::optional<int> status, QString code, QString message, Json details)
    : _status(status)
    , _code(std::move(code))
    , _message(std::move(message))
    , _details(details.is_object() ? std::move(details) : Json::object())
{
    _what = toString().toStdString();
}

QString BackendApiException::toString() const
{
    const QString statusText = _status ? QString::number(*_status) : QStringLiteral("null");
    return QStringLiteral("BackendApiException(%1, %2): %3").arg(statusText, _code, _message);
}

const char* BackendApiException::what() const noexcept
{
    return _what.c_str();
}

BackendApiException BackendApiException::notAuthenticated()
{
    return BackendApiException(std::nullopt, QString::fromLatin1(kNotAuthenticated),
                               QStringLiteral("You are signed out."));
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
