#include "services/chat/chat_service.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"
#include "models/chat/messages/reactions.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"

#include <stdexcept>

namespace tolvik {
namespace {

const QString& chatCommandsMessagesPath()
{
    static const QString path = QStringLiteral("/api/v1/chat/messages/");
    return path;
}

// "/api/v1/chat/messages/<id>[/<action>]"; an unsafe id fails before any request.
QUrl chatCommandsMessageUrl(const QString& messageId, const QString& action = {})
{
    QString path = chatCommandsMessagesPath() + BackendJsonClient::pathPart(messageId);
    if (!action.isEmpty())
        path += QLatin1Char('/') + action;
    return ChatService::backendUrl(path);
}

QString chatCommandsStatusText(const QString& label, int status)
{
    return label + QStringLiteral(" failed: ") + QString::number(status);
}

// Slices of at most `size` items, in order.
QList<QStringList> chatCommandsSlices(const QStringList& items, int size)
{
    QList<QStringList> slices;
    for (qsizetype start = 0; start < items.size(); start += size)
        slices.append(items.mid(start, size));
    return slices;
}

QCoro::Task<MessageReactions> chatCommandsReactionsFrom(ChatHttpResponse response, QString label)
{
    if (!response.isSuccess())
        throw BackendApiException(response.status, QStringLiteral("reaction_refused"),
                                  chatCommandsStatusText(label, response.status), Json::object());
    const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
    const Json* nested = JsonRead::object(answer, "reactions");
    co_return parseReactionMap(nested ? *nested : answer);
}

// Bodies are built outside the coroutines: GCC 12 cannot keep brace-initialised
// string arrays in a coroutine frame.
QByteArray chatCommandsBody(const char* key, const QString& value)
{
    Json body = Json::object();
    body[key] = value;
    return toJsonBytes(body);
}

QByteArray chatCommandsListBody(const char* key, const QStringList& values)
{
    Json body = Json::object();
    body[key] = values;
    return toJsonBytes(body);
}

QByteArray chatCommandsForwardBody(const QStringList& roomIds, const QString& requestId)
{
    Json body = Json::object();
    body["room_ids"] = roomIds;
    body["request_id"] = requestId;
    return toJsonBytes(body);
}

} // namespace

bool isAlreadyRestored(const RoomCommandException& refusal)
{
    return refusal.statusCode() == 409 && refusal.message() == QLatin1String("message is not deleted");
}

QCoro::Task<ChatMessage> ChatService::updateMessage(QString messageId, QString content) const
{
    const QUrl url = chatCommandsMessageUrl(messageId);
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response = co_await httpPatch(url, chatCommandsBody("content", content), std::move(headers));
    if (response.isSuccess()) {
        const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
        if (answer.is_object()) {
            if (auto message = mapServerRow(answer, signedInUserId()))
                co_return std::move(*message);
        }
    }
    throw BackendApiException(response.status, QStringLiteral("edit_refused"),
                              chatCommandsStatusText(QStringLiteral("PATCH ") + url.path(), response.status),
                              Json::object());
}

QCoro::Task<std::optional<ChatMessage>> ChatService::deleteMessage(QString messageId,
                                                                   std::optional<SendPermit> permit) const
{
    const QUrl url = chatCommandsMessageUrl(messageId);
    const ChatHttpResponse response = co_await httpDelete(url, headersFor(permit));
    if (!response.isSuccess()) {
        const QString text = QStringLiteral("DELETE ") + chatCommandsMessagesPath() + messageId
            + QStringLiteral(" failed: ") + QString::number(response.status) + QLatin1Char(' ')
            + QString::fromUtf8(response.body);
        throw std::runtime_error(text.toStdString());
    }
    // 204 and other answers without a row give none.
    std::optional<Json> answer = co_await parseLargeJson(response.body);
    const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
    if (!answer || !answer->is_object())
        co_return std::nullopt;
    co_return mapServerRow(*answer, signedInUserId());
}

QCoro::Task<QMap<QString, QString>> ChatService::deleteMessagesForMe(QStringList messageIds) const
{
    QMap<QString, QString> rooms;
    const QUrl url = backendUrl(chatCommandsMessagesPath() + QStringLiteral("delete-for-me"));
    for (const QStringList& slice : chatCommandsSlices(messageIds, kDeleteForMeSlice)) {
        const ChatHttpResponse response
            = co_await httpPost(url, authHeaders(), chatCommandsListBody("message_ids", slice));
        if (!response.isSuccess())
            throw BatchCommandRefused(RoomCommandException::fromResponse(response.status, response.body), rooms, {});
        std::optional<Json> answer = co_await parseLargeJson(response.body);
        const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
        const Json* hidden = answer ? JsonRead::object(*answer, "rooms") : nullptr;
        if (!hidden)
            continue;
        for (const auto& [id, room] : hidden->items()) {
            if (room.is_string())
                rooms.insert(qStringFromUtf8(id), qStringFromUtf8(room.get_ref<const std::string&>()));
        }
    }
    co_return rooms;
}

QCoro::Task<void> ChatService::dismissMessage(QString messageId) const
{
    const QUrl url = chatCommandsMessageUrl(messageId, QStringLiteral("dismiss"));
    const ChatHttpResponse response = co_await httpPost(url, authHeaders());
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
}

QCoro::Task<ChatMessage> ChatService::restoreMessage(QString messageId, std::optional<SendPermit> permit) const
{
    const QUrl url = chatCommandsMessageUrl(messageId, QStringLiteral("restore"));
    const ChatHttpResponse response = co_await httpPost(url, headersFor(permit));
    if (!response.isSuccess()) {
        const RoomCommandException refusal = RoomCommandException::fromResponse(response.status, response.body);
        if (isAlreadyRestored(refusal)) {
            // A restore that reached the server twice: its copy tells.
            std::optional<ChatMessage> current;
            try {
                current = co_await getMessageById(messageId);
            } catch (const std::exception&) {
                current.reset();
            }
            if (current && !current->isDeleted)
                co_return std::move(*current);
        }
        throw refusal;
    }
    const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
    if (answer.is_object()) {
        if (auto message = mapServerRow(answer, signedInUserId()))
            co_return std::move(*message);
    }
    throw RoomCommandException::fromResponse(response.status, response.body);
}

QCoro::Task<QStringList> ChatService::forwardMessage(QString messageId, QString requestId, QStringList roomIds) const
{
    QStringList forwarded;
    if (roomIds.isEmpty())
        co_return forwarded;
    const QUrl url = chatCommandsMessageUrl(messageId, QStringLiteral("forward"));
    for (const QStringList& slice : chatCommandsSlices(roomIds, kForwardSlice)) {
        ChatHeaders headers = co_await freshAuthHeaders();
        const ChatHttpResponse response = co_await httpPost(
            url, std::move(headers), chatCommandsForwardBody(slice, requestId));
        if (!response.isSuccess())
            throw BatchCommandRefused(RoomCommandException::fromResponse(response.status, response.body), {},
                                      forwarded);
        std::optional<Json> answer = co_await parseLargeJson(response.body);
        const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
        if (!answer)
            continue;
        for (const Json& item : JsonRead::objectList(*answer, "forwarded")) {
            if (auto id = JsonRead::text(item, "id"))
                forwarded.append(*id);
        }
    }
    co_return forwarded;
}

QCoro::Task<MessageReactions> ChatService::addReaction(QString messageId, QString emoji) const
{
    const QUrl url = chatCommandsMessageUrl(messageId, QStringLiteral("reactions"));
    ChatHeaders headers = co_await freshAuthHeaders();
    ChatHttpResponse response = co_await httpPost(url, std::move(headers), chatCommandsBody("emoji", emoji));
    co_return co_await chatCommandsReactionsFrom(std::move(response), QStringLiteral("POST ") + url.path());
}

QCoro::Task<MessageReactions> ChatService::removeReaction(QString messageId, QString emoji) const
{
    const QUrl url = chatCommandsMessageUrl(messageId, QStringLiteral("reactions"));
    ChatHeaders headers = co_await freshAuthHeaders();
    ChatHttpResponse response = co_await httpDelete(url, std::move(headers), chatCommandsBody("emoji", emoji));
    co_return co_await chatCommandsReactionsFrom(std::move(response), QStringLiteral("DELETE ") + url.path());
}

} // namespace tolvik
