#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tolvik {

// A failure of an ApiService call that carries one message. Its text form is
// "Exception: " + message; screens show `message()`.
class ApiError : public std::exception
{
public:
    explicit ApiError(QString message)
        : _message(std::move(message))
        , _what(QString(QStringLiteral("Exception: ") + _message).toStdString())
    {
    }

    const QString& message() const { return _message; }
    QString toString() const { return QString::fromStdString(_what); }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

// A refusal that callers tell apart by status (starting a thread).
class ApiStatusException : public ApiError
{
public:
    ApiStatusException(int status, QString message) : ApiError(std::move(message)), _status(status) {}

    int status() const { return _status; }

private:
    int _status;
};

} // namespace tolvik
