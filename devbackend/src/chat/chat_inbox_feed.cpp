#include "chat_inbox_feed.h"

#include "api_context.h"
#include "chat_service.h"
#include "dev_backend.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <memory>

namespace tolvik::devbackend {

namespace {

std::string chatInboxFeedStd(const QString& text)
{
    return text.toStdString();
}

void chatInboxFeedToUser(ApiContext& context, const QString& userId, const QString& type, const QString& roomId,
                         const Json& data)
{
    context.hub.publishInbox(userId, type, roomScope(roomId), data);
}

// The room a stored message belongs to, or empty.
QString chatInboxFeedRoomOf(ApiContext& context, const QString& messageId)
{
    const std::optional<Json> row = context.store.messageById(messageId);
    return row ? jsonString(*row, "room_id") : QString();
}

RequestBody chatInboxFeedBody(const HttpRequest& request)
{
    RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
    return body.is_object() ? body : RequestBody(Json::object(), request.bodyReads);
}

void chatInboxFeedRoutes(Router& feed, ApiContext& context)
{
    const auto star = [&context](bool on) {
        return withBearer(context, [&context, on](const HttpRequest& request, const AuthContext& user) {
            const QString id = request.params.value(QStringLiteral("id"));
            const QString roomId = chatInboxFeedRoomOf(context, id);
            if (!roomId.isEmpty())
                chatInboxFeedToUser(context, user.userId, QStringLiteral("chat.star"), roomId,
                                    Json{{"message_id", chatInboxFeedStd(id)}, {"starred", on}});
            return HttpResponse::noContent();
        });
    };
    feed.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/star"), star(true));
    feed.add("DELETE", QStringLiteral("/api/v1/chat/messages/{id}/star"), star(false));

    feed.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/dismiss"),
             withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const QString roomId = chatInboxFeedRoomOf(context, id);
        if (!roomId.isEmpty())
            chatInboxFeedToUser(context, user.userId, QStringLiteral("chat.message.dismissed"), roomId,
                                Json{{"message_ids", Json::array({chatInboxFeedStd(id)})}});
        return HttpResponse::noContent();
    }));

    // The viewer's seat after a settings change.
    feed.add("PATCH", QStringLiteral("/api/v1/chats/{id}/settings"),
             withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        Json seat = context.store.roomSeat(roomId, user.userId);
        if (!seat.is_object())
            seat = Json::object();
        seat["chat_id"] = chatInboxFeedStd(roomId);
        chatInboxFeedToUser(context, user.userId, QStringLiteral("chat.participant"), roomId, seat);
        return HttpResponse::noContent();
    }));

    feed.add("POST", QStringLiteral("/api/v1/chats/{id}/block"),
             withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const QString blocked = jsonString(chatInboxFeedBody(request), "blocked_user_id");
        const std::string chatId = chatInboxFeedStd(roomId);
        chatInboxFeedToUser(context, user.userId, QStringLiteral("chat.participant"), roomId,
                            Json{{"chat_id", chatId}, {"viewer_blocks_peer", true}});
        if (!blocked.isEmpty() && context.store.isParticipant(roomId, blocked))
            chatInboxFeedToUser(context, blocked, QStringLiteral("chat.participant"), roomId,
                                Json{{"chat_id", chatId}, {"viewer_blocked_by_peer", true}});
        return HttpResponse::noContent();
    }));

    feed.add("POST", QStringLiteral("/api/v1/chats/{id}/clear"),
             withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const RequestBody body = chatInboxFeedBody(request);
        chatInboxFeedToUser(context, user.userId, QStringLiteral("chat.participant"), roomId,
                            Json{{"chat_id", chatInboxFeedStd(roomId)},
                                 {"cleared_at", body.value("cleared_at", Json(nullptr))}});
        return HttpResponse::noContent();
    }));

    // Roster changes reach every member, and a member who left.
    const auto roster = [&context](const HttpRequest& request, const AuthContext&) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        QStringList told = context.store.participants(roomId);
        const QString actor = request.params.value(QStringLiteral("actor"));
        if (!actor.isEmpty() && !told.contains(actor))
            told.append(actor);
        for (const QString& member : told)
            chatInboxFeedToUser(context, member, QStringLiteral("chat.roster"), roomId, Json::object());
        return HttpResponse::noContent();
    };
    feed.add("POST", QStringLiteral("/api/v1/chats/{id}/participants"), withBearer(context, roster));
    feed.add("DELETE", QStringLiteral("/api/v1/chats/{id}/participants/{actor}"), withBearer(context, roster));
    feed.add("PUT", QStringLiteral("/api/v1/chat/rooms/{id}/members/{actor}/level"), withBearer(context, roster));

    // A read on one device takes the room's banners down on the reader's others.
    feed.add("POST", QStringLiteral("/api/v1/chat/rooms/{id}/read"),
             withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const QList<Json> newest = context.store.roomMessages(roomId, 0, 0, 1, true, user.userId);
        if (newest.isEmpty())
            return HttpResponse::noContent();
        const RequestBody body = chatInboxFeedBody(request);
        chatInboxFeedToUser(context, user.userId, QStringLiteral("notification.dismiss"), roomId,
                            Json{{"origin_device_id", body.value("device_id", Json(nullptr))},
                                 {"banner_only", false},
                                 {"up_to_message_id", newest.first().value("id", Json(nullptr))},
                                 {"read_through_seq", newest.first().value("server_seq_id", Json(nullptr))}});
        return HttpResponse::noContent();
    }));
}

} // namespace

void watchChatInboxFeed(DevBackend& backend, ApiContext& context)
{
    auto feed = std::make_shared<Router>();
    chatInboxFeedRoutes(*feed, context);
    QObject::connect(&backend, &DevBackend::routeAnswered, &backend,
                     [feed](const HttpRequest& answered, int status) {
        if (status < 200 || status >= 300)
            return;
        HttpRequest request = answered;
        Router::Handler handler;
        if (feed->find(request, &handler) == Router::Match::Found)
            handler(request);
    });
}

} // namespace tolvik::devbackend
