#include "services/auth_http/send_withheld_exception.h"

namespace tolvik {

BackendHttpException::BackendHttpException(QString operation, int status, QString body,
                                           std::optional<qint64> retryAfterMs)
    : _operation(std::move(operation))
    , _status(status)
    , _body(std::move(body))
    , _retryAfterMs(retryAfterMs)
    , _what(toString().toStdString())
{
}

QString BackendHttpException::toString() const
{
    return QStringLiteral("Exception: BackendMessageSource.") + _operation + QStringLiteral(" failed: HTTP ")
        + QString::number(_status) + QStringLiteral(" \u2014 ") + _body;
}

} // namespace tolvik
