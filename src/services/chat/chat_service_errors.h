#pragma once

#include "utils/json/json_fwd.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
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

// A batch command refused part-way: the slices before the refused one took
// effect on the server, so their results travel with the refusal.
class BatchCommandRefused : public RoomCommandException
{
public:
    BatchCommandRefused(const RoomCommandException& refusal, QMap<QString, QString> doneRooms, QStringList doneIds);

    // delete-for-me: message id -> room id of the messages already hidden.
    const QMap<QString, QString>& doneRooms() const { return _doneRooms; }
    // forward: the ids of the messages already made.
    const QStringList& doneIds() const { return _doneIds; }

private:
    QMap<QString, QString> _doneRooms;
    QStringList _doneIds;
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
