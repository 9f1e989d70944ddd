#include "models/wallet/reward_effect_edits.h"

#include "models/wallet/currency_keys.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tolvik {

const QStringList& rewardCurrencyKeys()
{
    return CurrencyKeys::all();
}

bool isBestPractice(const RewardEffect& effect)
{
    return effect.effect == RewardEffectType::multiplier && effect.target == RewardTarget::parent
           && effect.currency == QLatin1String("credits");
}

RewardEffect bestPracticeEffect()
{
    return {QStringLiteral("credits"), RewardEffectType::multiplier, 0.1, RewardTarget::parent};
}

QString rewardNumberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString formatEffectValue(const RewardEffect& effect)
{
    // -0 reads as 0 and so takes the plus.
    const double value = effect.value == 0 ? 0.0 : effect.value;
    QString text = (value >= 0 ? QStringLiteral("+") : QString()) + rewardNumberText(value);
    if (effect.effect == RewardEffectType::multiplier)
        text += QStringLiteral("×");
    return text;
}

double defaultRewardValue(const QString& currency, RewardEffectType type)
{
    if (type == RewardEffectType::multiplier)
        return 0.1;
    if (currency == QLatin1String("time") || currency == QLatin1String("gratification"))
        return 20;
    if (currency == QLatin1String("knowledge") || currency == QLatin1String("credits"))
        return 25;
    if (currency == QLatin1String("tokens"))
        return 10;
    if (currency == QLatin1String("influence"))
        return 15;
    return 0;
}

QList<RewardEffect> withRewardEffectUpdate(const QList<RewardEffect>& effects, qsizetype index,
                                           const RewardEffectUpdate& update)
{
    if (index < 0 || index >= effects.size())
        return effects;
    QList<RewardEffect> next = effects;
    const RewardEffect& old = effects.at(index);
    RewardEffect& changed = next[index];
    changed.currency = update.currency.value_or(old.currency);
    changed.effect = update.effect.value_or(old.effect);
    changed.target = update.target.value_or(old.target);
    if (update.amount)
        changed.value = *update.amount;
    else if (old.value == defaultRewardValue(old.currency, old.effect))
        changed.value = defaultRewardValue(changed.currency, changed.effect);
    return next;
}

QList<RewardEffect> withBestPracticeToggled(const QList<RewardEffect>& effects)
{
    QList<RewardEffect> next = effects;
    const auto first = std::find_if(next.begin(), next.end(), isBestPractice);
    if (first != next.end())
        next.erase(first);
    else
        next.append(bestPracticeEffect());
    return next;
}

QList<RewardEffect> withAddedRewardEffect(const QList<RewardEffect>& effects)
{
    QList<RewardEffect> next = effects;
    next.append({QStringLiteral("knowledge"), RewardEffectType::absolute,
                 defaultRewardValue(QStringLiteral("knowledge"), RewardEffectType::absolute), RewardTarget::self});
    return next;
}

CurrencyMultiplierConfig defaultRewardRange()
{
    return {0.8, 1.1};
}

std::optional<QString> nextFreeRewardCurrency(const RewardConfig& config)
{
    if (!config.contains(QStringLiteral("credits")))
        return QStringLiteral("credits");
    for (const QString& key : rewardCurrencyKeys())
        if (!config.contains(key))
            return key;
    return std::nullopt;
}

RewardNumberEntry RewardNumberEntry::read(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {Kind::empty, 0};
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return {Kind::invalid, 0};
    return {Kind::number, value};
}

} // namespace tolvik
