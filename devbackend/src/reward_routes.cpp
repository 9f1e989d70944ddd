// Knowledge rewards of posted messages:
//   GET "/api/v1/rewards/messages/{id}" answers the reward scripted for that
//     message with standInSetMessageReward ({"status", "points", "reason",
//     "by_you"} as given), else {"status": "none"}.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString messageRewardKey(const QString& messageId)
{
    return QStringLiteral("message_reward:") + messageId;
}

} // namespace

void registerRewardRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/rewards/messages/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (const std::optional<QString> scripted = context.store.meta(messageRewardKey(id))) {
            const Json parsed = Json::parse(toStd(*scripted), nullptr, false);
            if (parsed.is_object())
                return HttpResponse::json(200, parsed);
        }
        return HttpResponse::json(200, Json{{"status", "none"}});
    }));
}

void standInSetMessageReward(Store& store, const QString& messageId, const Json& reward)
{
    store.setMeta(messageRewardKey(messageId), fromStd(reward.dump()));
}

} // namespace tolvik::devbackend
