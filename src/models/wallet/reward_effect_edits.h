#pragma once

#include "models/wallet/reward_config.h"
#include "models/wallet/reward_effect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The six currency keys in the one order menus, range rows and "Add currency" follow.
const QStringList& rewardCurrencyKeys();

// A credits multiplier on the quest above, whatever its value.
bool isBestPractice(const RewardEffect& effect);
// The effect the "Best practice" switch adds: credits, multiplier 0.1, on the quest.
RewardEffect bestPracticeEffect();

// "+25", "+0.1×", "-5", "+1.5", "+0": a sign for 0 and up, no decimals for whole numbers.
QString formatEffectValue(const RewardEffect& effect);
// A number's shortest text that reads back the same, without decimals when whole.
QString rewardNumberText(double value);

// The value a new or retyped effect starts with: 0.1 for a multiplier, else by currency.
double defaultRewardValue(const QString& currency, RewardEffectType type);

// What one control of an effect row changed.
struct RewardEffectUpdate
{
    std::optional<double> amount;
    std::optional<QString> currency;
    std::optional<RewardEffectType> effect;
    std::optional<RewardTarget> target;
};

// The list with the effect at `index` updated: a value still at its old default follows the new
// currency and kind, a typed one stays. An index outside the list gives the list unchanged.
QList<RewardEffect> withRewardEffectUpdate(const QList<RewardEffect>& effects, qsizetype index,
                                           const RewardEffectUpdate& update);
// Removes the first best-practice effect, or appends one when there is none.
QList<RewardEffect> withBestPracticeToggled(const QList<RewardEffect>& effects);
// "Add effect": knowledge, flat 25, on the step itself.
QList<RewardEffect> withAddedRewardEffect(const QList<RewardEffect>& effects);

// A currency's range as a new one starts: 0.8 up to 1.1.
CurrencyMultiplierConfig defaultRewardRange();
// The currency "Add currency" adds: credits while free, else the first free one; none when all six are set.
std::optional<QString> nextFreeRewardCurrency(const RewardConfig& config);

// What a number field holds when it is left.
struct RewardNumberEntry
{
    enum class Kind { empty, number, invalid };
    Kind kind = Kind::empty;
    double value = 0;

    // Trimmed text: empty, a finite decimal number, or anything else.
    static RewardNumberEntry read(const QString& text);
};

} // namespace tolvik
