#pragma once

#include <QString>

#include <stdexcept>

namespace tolvik {

// The hosted sign-in service refused a call (or answered something unreadable).
// `code` is the service's "error_code" (or its OAuth "error"), empty when none.
class AuthApiError : public std::runtime_error
{
public:
    AuthApiError(int status, QString code, QString message);

    int status() const { return _status; }
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }

private:
    int _status;
    QString _code;
    QString _message;
};

} // namespace tolvik
