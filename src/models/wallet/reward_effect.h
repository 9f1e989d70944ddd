#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The six currencies a reward can be paid in: "time", "knowledge", "gratification",
// "credits", "tokens", "influence".
bool isRewardCurrency(QStringView key);

enum class RewardEffectType { multiplier, absolute };
// Only "parent" reads as parent.
enum class RewardTarget { self, parent };

QString wireValue(RewardEffectType type);
QString wireValue(RewardTarget target);
std::optional<RewardEffectType> rewardEffectTypeFromWire(QStringView wire);

// One reward effect of a task: what completing it does to a currency.
struct RewardEffect
{
    QString currency;
    RewardEffectType effect = RewardEffectType::absolute;
    double value = 0;
    RewardTarget target = RewardTarget::self;

    // Never fails: anything but a list is empty; an entry that is not an object, names
    // another currency or effect, or has no finite "value" is dropped; an unknown or
    // missing target reads as self.
    static QList<RewardEffect> parseList(const Json& value);
    // "currency", "effect", "value", "target".
    Json toJson() const;
    bool operator==(const RewardEffect&) const = default;
};

size_t qHash(const RewardEffect& effect, size_t seed = 0);

} // namespace tolvik
