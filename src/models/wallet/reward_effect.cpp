#include "models/wallet/reward_effect.h"

#include "models/wallet/currency_keys.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHashFunctions>

#include <array>
#include <cmath>

namespace tolvik {
namespace {

std::optional<RewardEffect> rewardEffectFrom(const Json& item)
{
    if (!item.is_object())
        return std::nullopt;
    const std::optional<QString> currency = JsonRead::text(item, "currency");
    if (!currency || !isRewardCurrency(*currency))
        return std::nullopt;
    const std::optional<RewardEffectType> effect =
        rewardEffectTypeFromWire(JsonRead::text(item, "effect").value_or(QString()));
    const std::optional<double> value = JsonRead::number(item, "value");
    if (!effect || !value || !std::isfinite(*value))
        return std::nullopt;
    const RewardTarget target = JsonRead::text(item, "target") == QLatin1String("parent") ? RewardTarget::parent
                                                                                            : RewardTarget::self;
    return RewardEffect{*currency, *effect, *value, target};
}

} // namespace

bool isRewardCurrency(QStringView key)
{
    return CurrencyKeys::isFixed(key);
}

QString wireValue(RewardEffectType type)
{
    return type == RewardEffectType::multiplier ? QStringLiteral("multiplier") : QStringLiteral("absolute");
}

QString wireValue(RewardTarget target)
{
    return target == RewardTarget::parent ? QStringLiteral("parent") : QStringLiteral("self");
}

std::optional<RewardEffectType> rewardEffectTypeFromWire(QStringView wire)
{
    if (wire == QLatin1String("multiplier"))
        return RewardEffectType::multiplier;
    if (wire == QLatin1String("absolute"))
        return RewardEffectType::absolute;
    return std::nullopt;
}

QList<RewardEffect> RewardEffect::parseList(const Json& value)
{
    QList<RewardEffect> effects;
    if (!value.is_array())
        return effects;
    for (const Json& item : value)
        if (std::optional<RewardEffect> effect = rewardEffectFrom(item))
            effects.append(std::move(*effect));
    return effects;
}

Json RewardEffect::toJson() const
{
    Json json = Json::object();
    json["currency"] = currency;
    json["effect"] = wireValue(effect);
    json["value"] = value;
    json["target"] = wireValue(target);
    return json;
}

size_t qHash(const RewardEffect& effect, size_t seed)
{
    return qHashMulti(seed, effect.currency, int(effect.effect), effect.value, int(effect.target));
}

} // namespace tolvik
