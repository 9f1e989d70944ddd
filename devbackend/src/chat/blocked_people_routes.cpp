// Blocked people:
//   GET    "/api/v1/users/me/blocked" -> {"people": [{"user_id","display_name","avatar_url","blocked_at"}]}
//   DELETE "/api/v1/users/{id}/block" -> {"ok": true}; 404 "not_found" when the person was not blocked.
// The blocks themselves come from a conversation's block action; they are kept in
// the store's meta table under "blocks:<blocker id>" as {blocked id: micros}.
#include "api_context.h"
#include "chat_service.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString blockedPeopleMetaKey(const QString& blockerId)
{
    return QStringLiteral("blocks:") + blockerId;
}

Json blockedPeopleOf(Store& store, const QString& blockerId)
{
    const std::optional<QString> text = store.meta(blockedPeopleMetaKey(blockerId));
    if (!text)
        return Json::object();
    Json parsed = Json::parse(toStd(*text), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

} // namespace

void standInBlock(Store& store, const QString& blockerId, const QString& blockedId, qint64 at)
{
    Json blocks = blockedPeopleOf(store, blockerId);
    if (!blocks.contains(toStd(blockedId)))
        blocks[toStd(blockedId)] = at;
    store.setMeta(blockedPeopleMetaKey(blockerId), fromStd(blocks.dump()));
}

bool standInHasBlocked(Store& store, const QString& blockerId, const QString& blockedId)
{
    return blockedPeopleOf(store, blockerId).contains(toStd(blockedId));
}

void registerBlockedPeopleRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/users/me/blocked"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json people = Json::array();
        const Json blocks = blockedPeopleOf(context.store, user.userId);
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            const QString id = fromStd(it.key());
            const std::optional<UserRecord> record = context.store.userById(id);
            people.push_back(Json{{"user_id", it.key()},
                                  {"display_name", record ? Json(toStd(context.chat.displayName(id))) : Json()},
                                  {"avatar_url", nullptr},
                                  {"blocked_at", toStd(isoFromMicros(it.value().get<qint64>()))}});
        }
        return HttpResponse::json(200, Json{{"people", std::move(people)}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/users/{id}/block"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        Json blocks = blockedPeopleOf(context.store, user.userId);
        if (!blocks.contains(toStd(id)))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not blocked."),
                                           Json::object());
        blocks.erase(toStd(id));
        context.store.setMeta(blockedPeopleMetaKey(user.userId), fromStd(blocks.dump()));
        return HttpResponse::json(200, Json{{"ok", true}});
    }));
}

} // namespace tolvik::devbackend
