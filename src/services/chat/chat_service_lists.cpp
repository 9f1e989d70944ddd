#include "services/chat/chat_service.h"

#include "models/chat/media/chat_media_url.h"
#include "models/chat/rooms/chat_audience.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"
#include "utils/json/json_read.h"

#include <QUrl>

#include <initializer_list>
#include <string>
#include <utility>

namespace tolvik {
namespace {

// "a=1&q=x%20y": every key and value fully percent-encoded ("+" too).
QUrl chatListsUrl(const QString& path, std::initializer_list<std::pair<const char*, QString>> query)
{
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs.append(QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url = ChatService::backendUrl(path);
    if (!pairs.isEmpty())
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString chatListsRoomPath(const QString& roomId, const char* list)
{
    return QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId) + QLatin1Char('/')
        + QString::fromLatin1(list);
}

// The list under `key`: null or absent counts as empty; anything but a list is a format error.
const Json& chatListsArray(const Json& answer, const char* key)
{
    static const Json empty = Json::array();
    const Json* found = JsonRead::field(answer, key);
    if (!found || found->is_null())
        return empty;
    if (!found->is_array())
        throw JsonFormatError(std::string("expected a list under \"") + key + "\"");
    return *found;
}

QList<ChatMessage> chatListsMessages(const Json& answer, const std::optional<QString>& viewerId)
{
    QList<ChatMessage> messages;
    for (const Json& row : chatListsArray(answer, "messages")) {
        auto message = ChatMessage::tryFromServer(row);
        if (message && messageReachesViewer(*message, viewerId))
            messages.append(std::move(*message));
    }
    return messages;
}

// Made outside the coroutines: GCC 12 cannot keep brace-initialised string
// arrays in a coroutine frame.
QUrl chatListsSearchUrl(const QString& roomId, const QString& query, int limit)
{
    return chatListsUrl(QStringLiteral("/api/v1/chat/search"),
                        {{"room_id", roomId}, {"q", query}, {"limit", QString::number(limit)}});
}

QUrl chatListsMediaUrl(const QString& roomId, int fileLimit, int textLimit)
{
    return chatListsUrl(chatListsRoomPath(roomId, "media"),
                        {{"file_limit", QString::number(fileLimit)}, {"text_limit", QString::number(textLimit)}});
}

} // namespace

QCoro::Task<QList<ChatMessage>> ChatService::searchMessagesInChat(QString roomId, QString query, int limit) const
{
    if (query.trimmed().isEmpty())
        co_return QList<ChatMessage>();
    const QUrl url = chatListsSearchUrl(roomId, query, limit);
    co_return chatListsMessages(co_await getBackendJson(url), signedInUserId());
}

QCoro::Task<QStringList> ChatService::getStarredMessageIds(QString roomId) const
{
    const Json answer = co_await getBackendJson(backendUrl(chatListsRoomPath(roomId, "starred")));
    QStringList ids;
    for (const Json& id : chatListsArray(answer, "message_ids")) {
        if (!id.is_string())
            throw JsonFormatError("expected text in \"message_ids\"");
        ids.append(qStringFromUtf8(id.get_ref<const std::string&>()));
    }
    co_return ids;
}

QCoro::Task<std::vector<Json>> ChatService::getStarredMessages(QString roomId) const
{
    const Json answer = co_await getBackendJson(backendUrl(chatListsRoomPath(roomId, "starred")));
    std::vector<Json> starred;
    for (const Json& entry : chatListsArray(answer, "starred")) {
        if (!entry.is_object())
            throw JsonFormatError("expected objects in \"starred\"");
        starred.push_back(entry);
    }
    co_return starred;
}

QCoro::Task<QList<ChatMessage>> ChatService::getPinnedMessages(QString roomId) const
{
    co_return chatListsMessages(co_await getBackendJson(backendUrl(chatListsRoomPath(roomId, "pinned"))),
                               signedInUserId());
}

QCoro::Task<RoomMedia> ChatService::getRoomMedia(QString roomId, int fileLimit, int textLimit) const
{
    const QUrl url = chatListsMediaUrl(roomId, fileLimit, textLimit);
    const Json answer = co_await getBackendJson(url);
    RoomMedia media;
    for (const Json& file : JsonRead::objectList(chatListsArray(answer, "files"))) {
        Json copy = file;
        const std::optional<QString> fileUrl = receivedMediaUrl(file.value("file_url", Json()));
        copy["file_url"] = fileUrl ? Json(*fileUrl) : Json(nullptr);
        media.files.push_back(std::move(copy));
    }
    media.texts = JsonRead::objectList(chatListsArray(answer, "texts"));
    co_return media;
}

} // namespace tolvik
