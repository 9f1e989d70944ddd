#pragma once

#include "services/backend/backend_api_exception.h"

#include <QString>

#include <exception>
#include <string>

namespace tolvik {

// A failure of an ApiService call that carries one message. Its text form is
// "Exception: " + message; screens show `message()`. A refusal's "details" object, when the
// backend sent one, stays with it (who answered an approval first).
class ApiError : public std::exception
{
public:
    explicit ApiError(QString message, Json details = Json::object())
        : _message(std::move(message))
        , _what(QString(QStringLiteral("Exception: ") + _message).toStdString())
        , _details(details.is_object() ? std::move(details) : Json::object())
    {
    }

    const QString& message() const { return _message; }
    QString toString() const { return QString::fromStdString(_what); }
    const char* what() const noexcept override { return _what.c_str(); }
    // Always an object; empty when the refusal carried nothing extra.
    const Json& details() const { return _details; }

private:
    QString _message;
    std::string _what;
    Json _details;
};

// A refusal that callers tell apart by status (starting a thread). Its text form is ApiError's,
// "Exception: " + message.
class ApiStatusException : public BackendApiException
{
public:
    ApiStatusException(int status, QString message)
        : BackendApiException(refusalOf(status, message), QString(QStringLiteral("Exception: ") + message).toStdString())
    {
    }

    int status() const { return BackendApiException::status().value_or(0); }

private:
    static BackendError refusalOf(int status, const QString& message)
    {
        BackendError error = BackendError::fromAnswer(status, Json());
        error.message = message;
        return error;
    }
};

} // namespace tolvik
