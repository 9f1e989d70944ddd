#include "services/chat/chat_service_errors.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

RoomCommandException::RoomCommandException(int statusCode, QString message, std::optional<QString> code)
    : std::runtime_error(message.toStdString())
    , _statusCode(statusCode)
    , _message(std::move(message))
    , _code(std::move(code))
{
}

RoomCommandException RoomCommandException::fromResponse(int status, const QByteArray& body)
{
    const std::optional<Json> decoded = parseJson(QByteArrayView(body));
    if (decoded && decoded->is_object()) {
        if (const auto detail = JsonRead::text(*decoded, "detail"); detail && !detail->isEmpty())
            return RoomCommandException(status, *detail);
        const Json* error = JsonRead::field(*decoded, "error");
        if (!error)
            error = JsonRead::object(*decoded, "detail");
        if (error && error->is_object()) {
            if (const auto message = JsonRead::text(*error, "message"); message && !message->isEmpty())
                return RoomCommandException(status, *message, JsonRead::text(*error, "code"));
        }
    }
    return RoomCommandException(status, QStringLiteral("Request failed (%1)").arg(status));
}

BatchCommandRefused::BatchCommandRefused(const RoomCommandException& refusal, QMap<QString, QString> doneRooms,
                                         QStringList doneIds)
    : RoomCommandException(refusal)
    , _doneRooms(std::move(doneRooms))
    , _doneIds(std::move(doneIds))
{
}

ChatHttpException::ChatHttpException(QString message, QUrl uri)
    : std::runtime_error(message.toStdString())
    , _message(std::move(message))
    , _uri(std::move(uri))
{
}

} // namespace tolvik
