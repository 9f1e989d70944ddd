#include "services/auth_http/send_withheld_exception.h"

namespace tolvik {

namespace {

QString backendHttpText(const QString& operation, int status, const QString& body)
{
    return QStringLiteral("Exception: BackendMessageSource.") + operation + QStringLiteral(" failed: HTTP ")
        + QString::number(status) + QStringLiteral(" \u2014 ") + body;
}

// The status, and the retry-after the caller read from the answer (none: none asked).
BackendError backendHttpError(int status, const QString& body, std::optional<qint64> retryAfterMs)
{
    BackendError error = BackendError::fromAnswer(status, Json(body));
    error.retryAfterMs = retryAfterMs;
    return error;
}

} // namespace

BackendHttpException::BackendHttpException(QString operation, int status, QString body,
                                           std::optional<qint64> retryAfterMs)
    : BackendApiException(backendHttpError(status, body, retryAfterMs),
                          backendHttpText(operation, status, body).toStdString())
    , _operation(std::move(operation))
    , _body(std::move(body))
{
}

QString BackendHttpException::toString() const
{
    return backendHttpText(_operation, status(), _body);
}

} // namespace tolvik
