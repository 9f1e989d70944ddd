#pragma once

#include "utils/json/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A room or message command the backend refused. Screens show `message`
// unchanged; callers branch on the status (403, 409, 422, ...).
class RoomCommandException : public std::runtime_error
{
public:
    RoomCommandException(int statusCode, QString message, std::optional<QString> code = std::nullopt);

    int statusCode() const { return _statusCode; }
    const QString& message() const { return _message; }
    const std::optional<QString>& code() const { return _code; }

    // A non-empty text "detail", else the "message" (and "code") of "error"
    // (or of an object "detail"); otherwise "Request failed (<status>)".
    static RoomCommandException fromResponse(int status, const QByteArray& body);

private:
    int _statusCode;
    QString _message;
    std::optional<QString> _code;
};

// A read of the chat client answered outside 200..299: "GET <path> failed: <status>".
class ChatHttpException : public std::runtime_error
{
public:
    ChatHttpException(QString message, QUrl uri);

    const QString& message() const { return _message; }
    const QUrl& uri() const { return _uri; }

private:
    QString _message;
    QUrl _uri;
};

} // namespace tolvik
