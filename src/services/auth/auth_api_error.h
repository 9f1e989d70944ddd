#pragma once

#include "services/backend/backend_api_exception.h"

#include <QString>

#include <optional>

namespace tolvik {

// The hosted sign-in service refused a call (or answered something unreadable).
// `code` is the service's "error_code" (or its OAuth "error"), empty when none.
class AuthApiError : public BackendApiException
{
public:
    // `retryAfterMs`: how long the service asked us to wait, as the send read it.
    AuthApiError(int status, QString code, QString message, std::optional<qint64> retryAfterMs = std::nullopt);

    int status() const { return BackendApiException::status().value_or(0); }
    // The service's own code as it came; empty when none (the error's code then says "http_<status>").
    const QString& code() const { return _serviceCode; }

private:
    QString _serviceCode;
};

} // namespace tolvik
