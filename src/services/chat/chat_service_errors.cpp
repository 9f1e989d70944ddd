#include "services/chat/chat_service_errors.h"

#include "utils/json/json.h"
#include "services/backend/backend_request.h"
#include "utils/json/large_json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

// The answer's kind, retry-after and details as every backend failure reads them, with the
// command's own wording and code.
BackendError roomCommandError(BackendError error, QString message, const std::optional<QString>& code)
{
    error.message = std::move(message);
    if (code)
        error.code = *code;
    return error;
}

} // namespace

RoomCommandException::RoomCommandException(BackendError error, std::optional<QString> code)
    : BackendApiException(error, error.message.toStdString())
    , _code(std::move(code))
{
}

RoomCommandException::RoomCommandException(int statusCode, QString message, std::optional<QString> code)
    : RoomCommandException(roomCommandError(BackendError::fromAnswer(statusCode, Json()), std::move(message), code), code)
{
}

RoomCommandException RoomCommandException::fromResponse(int status, const QByteArray& body)
{
    const std::optional<Json> decoded = parseJson(QByteArrayView(body));
    const BackendError answered = BackendError::fromAnswer(status, decoded.value_or(Json()));
    if (decoded && decoded->is_object()) {
        if (const auto detail = JsonRead::text(*decoded, "detail"); detail && !detail->isEmpty())
            return RoomCommandException(roomCommandError(answered, *detail, std::nullopt), std::nullopt);
        const Json* error = JsonRead::field(*decoded, "error");
        if (!error)
            error = JsonRead::object(*decoded, "detail");
        if (error && error->is_object()) {
            if (const auto message = JsonRead::text(*error, "message"); message && !message->isEmpty()) {
                const std::optional<QString> code = JsonRead::text(*error, "code");
                return RoomCommandException(roomCommandError(answered, *message, code), code);
            }
        }
    }
    return RoomCommandException(roomCommandError(answered, QStringLiteral("Request failed (%1)").arg(status), std::nullopt),
                                std::nullopt);
}

BatchCommandRefused::BatchCommandRefused(const RoomCommandException& refusal, QMap<QString, QString> doneRooms,
                                         QStringList doneIds)
    : RoomCommandException(refusal)
    , _doneRooms(std::move(doneRooms))
    , _doneIds(std::move(doneIds))
{
}

ChatHttpException::ChatHttpException(BackendError error, QUrl uri)
    : BackendApiException(error, error.message.toStdString())
    , _uri(std::move(uri))
{
}

QCoro::Task<ChatHttpException> ChatHttpException::fromAnswer(QString message, QUrl uri, int status, QByteArray body)
{
    const qsizetype bytes = body.size();
    Json answer = co_await decodeBackendBody(std::move(body));
    const FreeLargeJsonOnPool<Json> freeAnswer(answer, bytes);
    const BackendError answered = BackendError::fromAnswer(status, answer);
    co_return ChatHttpException(roomCommandError(answered, std::move(message), std::nullopt), std::move(uri));
}

ChatHttpException::ChatHttpException(QString message, QUrl uri)
    : ChatHttpException(BackendError::of(std::nullopt, QStringLiteral("refused"), std::move(message)), std::move(uri))
{
}

} // namespace tolvik
