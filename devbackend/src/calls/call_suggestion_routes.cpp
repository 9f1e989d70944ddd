// People heard in a room's calls who are not its members:
//
//   GET  /chat/rooms/{room}/suggested-people   -> {"people": [{"user_id", "display_name", "avatar_url",
//                                                  "speaker", "matched_by", "call_id", "call_ids"}]}
//   POST /calls/{call}/suggestions/dismiss     {"user_id"}
//
// Who was heard is seeded (standInHearOnCall) under the store's meta
// "heard:<room>"; a heard person drops out once seated in the room or
// dismissed for that call ("dismissed:<call>").
// Speaker renames are transcript_routes.cpp's.
#include "api_context.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

Json suggestionMetaJson(Store& store, const QString& key, Json fallback)
{
    const std::optional<QString> stored = store.meta(key);
    if (!stored)
        return fallback;
    Json value = Json::parse(stored->toStdString(), nullptr, false);
    return value.is_discarded() ? fallback : value;
}

HttpResponse suggestionMissingField(const char* field)
{
    return HttpResponse::fieldIssue(422, QString::fromLatin1(field), QStringLiteral("Field required"),
                                    QStringLiteral("missing"));
}

} // namespace

void standInHearOnCall(Store& store, const QString& roomId, const Json& heard)
{
    const QString key = QStringLiteral("heard:") + roomId;
    Json rows = suggestionMetaJson(store, key, Json::array());
    rows.push_back(heard);
    store.setMeta(key, QString::fromStdString(rows.dump()));
}

void registerCallSuggestionRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{room}/suggested-people"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("room"));
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        Json people = Json::array();
        for (const Json& heard : suggestionMetaJson(context.store, QStringLiteral("heard:") + roomId, Json::array())) {
            const QString userId = jsonString(heard, "user_id");
            const QString callId = jsonString(heard, "call_id");
            if (userId.isEmpty() || context.store.isParticipant(roomId, userId))
                continue;
            const Json dismissed = suggestionMetaJson(context.store, QStringLiteral("dismissed:") + standInCallId(callId), Json::array());
            if (std::find(dismissed.begin(), dismissed.end(), Json(toStd(userId))) != dismissed.end())
                continue;
            Json row = heard;
            row["display_name"] = toStd(context.chat.displayName(userId));
            if (!row.contains("call_ids"))
                row["call_ids"] = Json::array({toStd(callId)});
            people.push_back(row);
        }
        return HttpResponse::json(200, Json{{"people", people}});
    }));

    router.add("POST", QStringLiteral("/api/v1/calls/{call}/suggestions/dismiss"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "user_id"))
            return suggestionMissingField("user_id");
        const QString key = QStringLiteral("dismissed:") + standInCallId(request.params.value(QStringLiteral("call")));
        Json dismissed = suggestionMetaJson(context.store, key, Json::array());
        dismissed.push_back((*body)["user_id"]);
        context.store.setMeta(key, QString::fromStdString(dismissed.dump()));
        return HttpResponse::json(200, Json{{"ok", true}});
    }));
}

} // namespace tolvik::devbackend
