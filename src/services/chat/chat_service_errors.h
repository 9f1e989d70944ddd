#pragma once

#include "services/backend/backend_api_exception.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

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
class RoomCommandException : public BackendApiException
{
public:
    RoomCommandException(int statusCode, QString message, std::optional<QString> code = std::nullopt);

    int statusCode() const { return status().value_or(0); }
    // The backend's code as it came; none when it gave none.
    const std::optional<QString>& code() const { return _code; }

    // A non-empty text "detail", else the "message" (and "code") of "error"
    // (or of an object "detail"); otherwise "Request failed (<status>)".
    static RoomCommandException fromResponse(int status, const QByteArray& body);

private:
    RoomCommandException(BackendError error, std::optional<QString> code);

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
class ChatHttpException : public BackendApiException
{
public:
    // The answer's status and body decide the kind, as for every backend answer; a long body
    // is read and freed on the CPU pool.
    [[nodiscard]] static QCoro::Task<ChatHttpException> fromAnswer(QString message, QUrl uri, int status,
                                                                   QByteArray body);
    // No answer to go by (a stand-in's refusal).
    ChatHttpException(QString message, QUrl uri);

    const QUrl& uri() const { return _uri; }

private:
    ChatHttpException(BackendError error, QUrl uri);

    QUrl _uri;
};

} // namespace tolvik
