// Knowledge rewards of posted messages:
//   GET "/api/v1/rewards/messages/{id}" answers the reward scripted for that
//     message with standInSetMessageReward ({"status", "points", "reason",
//     "by_you"} as given), else {"status": "none"}.
//   GET "/api/v1/wallet/balances" (team_id) answers the caller's balances set
//     with standInSetWalletBalance: {"balances": [{"currency","balance","pending"}], "tokens"} with the
//     tokens of the caller's workspaces.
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

QString walletBalanceKey(const QString& userId)
{
    return QStringLiteral("wallet_balances:") + userId;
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
    router.add("GET", QStringLiteral("/api/v1/wallet/balances"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json balances = Json::array();
        if (const std::optional<QString> stored = context.store.meta(walletBalanceKey(user.userId))) {
            const Json parsed = Json::parse(toStd(*stored), nullptr, false);
            if (parsed.is_object())
                for (auto it = parsed.begin(); it != parsed.end(); ++it)
                    balances.push_back(Json{{"currency", it.key()}, {"balance", it.value()}, {"pending", 0}});
        }
        return HttpResponse::json(200, Json{{"balances", balances}, {"tokens", standInWalletTokens(context.store, user.userId)}});
    }));
}

void standInSetWalletBalance(Store& store, const QString& userId, const QString& currency, qint64 balance)
{
    const std::optional<QString> stored = store.meta(walletBalanceKey(userId));
    Json balances = stored ? Json::parse(toStd(*stored), nullptr, false) : Json::object();
    if (!balances.is_object())
        balances = Json::object();
    balances[toStd(currency)] = balance;
    store.setMeta(walletBalanceKey(userId), fromStd(balances.dump()));
}

qint64 standInWalletBalance(Store& store, const QString& userId, const QString& currency)
{
    const Json balances = store.metaJson(walletBalanceKey(userId), Json::object());
    const auto found = balances.is_object() ? balances.find(toStd(currency)) : balances.end();
    return found != balances.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

void standInSetMessageReward(Store& store, const QString& messageId, const Json& reward)
{
    store.setMeta(messageRewardKey(messageId), fromStd(reward.dump()));
}

} // namespace tolvik::devbackend
