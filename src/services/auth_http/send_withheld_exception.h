#pragma once

#include "services/backend/backend_api_exception.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tolvik {

// The errors of the chat send path. Callers tell them apart by type; the
// text forms are fixed because logs and the outbox's classification read them.

// A send that may not be made now: the permit refuses, or the signed-in
// account is not the one the request was written for.
class SendWithheldException : public std::exception
{
public:
    const char* what() const noexcept override { return "SendWithheldException: the message may not be sent now"; }
};

// There is no access token.
class NotSignedInException : public std::exception
{
public:
    const char* what() const noexcept override { return "NotSignedInException: not signed in"; }
};

// Another account is signed in than the one that began the action.
class AccountChangedException : public std::exception
{
public:
    const char* what() const noexcept override
    {
        return "AccountChangedException: another account is signed in";
    }
};

// An entry was to be removed or cancelled while the saved queue could not be read.
class OutboxUnreadableException : public std::exception
{
public:
    const char* what() const noexcept override
    {
        return "OutboxUnreadableException: the saved queue could not be read";
    }
};

// A send or read of the message source answered outside 200..299.
class BackendHttpException : public BackendApiException
{
public:
    // `operation`: "send", "fetchRange" or "fetchPage".
    BackendHttpException(QString operation, int status, QString body, std::optional<qint64> retryAfterMs = {});

    const QString& operation() const { return _operation; }
    int status() const { return BackendApiException::status().value_or(0); }
    const QString& body() const { return _body; }

    // "Exception: BackendMessageSource.<operation> failed: HTTP <status> — <body>"
    QString toString() const;

private:
    QString _operation;
    QString _body;
};

} // namespace tolvik
