#include "models/wallet/reward_config.h"

#include "models/wallet/reward_effect.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHashFunctions>

#include <cmath>

namespace tolvik {
namespace {

std::optional<double> rewardConfigFinite(const Json& object, std::string_view key)
{
    const std::optional<double> number = JsonRead::number(object, key);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace

Json CurrencyMultiplierConfig::toJson() const
{
    Json json = Json::object();
    json["start"] = start;
    json["max"] = max ? Json(*max) : Json();
    return json;
}

RewardConfig parseRewardConfig(const Json& value)
{
    RewardConfig config;
    if (!value.is_object())
        return config;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString currency = QString::fromStdString(it.key());
        if (!isRewardCurrency(currency) || !it->is_object())
            continue;
        const std::optional<double> start = rewardConfigFinite(*it, "start");
        if (!start)
            continue;
        config.insert(currency, CurrencyMultiplierConfig{*start, rewardConfigFinite(*it, "max")});
    }
    return config;
}

Json rewardConfigToJson(const RewardConfig& config)
{
    Json json = Json::object();
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        json[it.key().toStdString()] = it.value().toJson();
    return json;
}

size_t qHash(const CurrencyMultiplierConfig& config, size_t seed)
{
    return qHashMulti(seed, config.start, config.max.has_value(), config.max.value_or(0));
}

} // namespace tolvik
