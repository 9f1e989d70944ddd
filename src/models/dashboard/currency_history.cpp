#include "models/dashboard/currency_history.h"

#include "models/wallet/currency_keys.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tolvik {

QList<CurrencyHistoryGroup> groupCurrencyTransactions(const QList<CurrencyTransaction>& transactions)
{
    QList<CurrencyHistoryGroup> taskGroups;
    QList<CurrencyHistoryGroup> others;
    others.reserve(transactions.size());
    QHash<QString, qsizetype> groupOfTask;
    for (const CurrencyTransaction& line : transactions) {
        const QString taskId = line.taskId.value_or(QString());
        if (line.isTaskRelated() && !taskId.isEmpty()) {
            auto found = groupOfTask.constFind(taskId);
            if (found == groupOfTask.constEnd()) {
                CurrencyHistoryGroup group;
                group.taskId = taskId;
                const QString title = line.taskTitle.value_or(QString());
                group.title = title.isEmpty() ? QStringLiteral("Task completed") : title;
                group.reason = line.reason;
                group.time = line.createdAt;
                group.isTaskGroup = true;
                found = groupOfTask.insert(taskId, taskGroups.size());
                taskGroups.append(std::move(group));
            }
            CurrencyAmounts& amounts = taskGroups[*found].amounts;
            amounts.set(line.currency, amounts.value(line.currency) + line.amount);
            continue;
        }
        CurrencyHistoryGroup group;
        group.title = line.reasonDisplay();
        group.reason = line.reason;
        group.time = line.createdAt;
        group.amounts.set(line.currency, line.amount);
        others.append(std::move(group));
    }
    // Sorted by place, then moved once: the groups are heavy to swap.
    const qsizetype taskCount = taskGroups.size();
    std::vector<std::pair<Instant, qsizetype>> order;
    order.reserve(size_t(taskCount + others.size()));
    for (qsizetype i = 0; i < taskCount; ++i)
        order.emplace_back(taskGroups[i].time, i);
    for (qsizetype i = 0; i < others.size(); ++i)
        order.emplace_back(others[i].time, taskCount + i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<CurrencyHistoryGroup> sorted;
    sorted.reserve(qsizetype(order.size()));
    for (const auto& [time, at] : order)
        sorted.append(std::move(at < taskCount ? taskGroups[at] : others[at - taskCount]));
    return sorted;
}

QStringList currencyBalanceKeys(const CurrencyAmounts& balances)
{
    QStringList keys = CurrencyKeys::all();
    for (const CurrencyAmounts::Entry& entry : balances) {
        if (CurrencyKeys::isGovernanceToken(entry.key))
            keys.append(entry.key);
    }
    return keys;
}

QStringList currencyTaskChipKeys(const CurrencyAmounts& amounts)
{
    QStringList keys;
    for (const QString& key : CurrencyKeys::all()) {
        if (amounts.value(key) != 0)
            keys.append(key);
    }
    for (const CurrencyAmounts::Entry& entry : amounts) {
        if (CurrencyKeys::isGovernanceToken(entry.key) && entry.amount != 0)
            keys.append(entry.key);
    }
    return keys;
}

QString currencyChipText(qint64 amount, const QString& name)
{
    return (amount >= 0 ? QStringLiteral("+") : QString()) + QString::number(amount) + QLatin1Char(' ') + name;
}

QString currencyRatingLabel(qint64 rating)
{
    switch (rating) {
    case 1: return QStringLiteral("Bad");
    case 2: return QStringLiteral("Poor");
    case 3: return QStringLiteral("Average");
    case 4: return QStringLiteral("Good");
    case 5: return QStringLiteral("Excellent");
    default: return {};
    }
}

bool currencyRatingShown(const std::optional<qint64>& rating)
{
    return rating && *rating >= 1 && *rating <= 5;
}

QString currencyDescription(const QString& key)
{
    if (key == QLatin1String("time"))
        return QStringLiteral("Daily budget spent on quests; encourages prioritization.");
    if (key == QLatin1String("knowledge"))
        return QStringLiteral("Earned by completing quests; used to level up skills.");
    if (key == QLatin1String("gratification"))
        return QStringLiteral("Self-rated enjoyment of completed quests; teaches Wendo to suggest fulfilling work.");
    if (key == QLatin1String("credits"))
        return QStringLiteral("Real money currency for Community, marketplace; earned via bounties.");
    if (key == QLatin1String("tokens"))
        return QStringLiteral("Company tokens (Tolvik and future partner companies).");
    if (key == QLatin1String("influence"))
        return QStringLiteral("Social/reputation currency earned by helping others and contributing to the community.");
    return {};
}

QStringList currencySources(const QList<CurrencyTransaction>& transactions, const QString& key)
{
    QStringList sources;
    QSet<QString> seen;
    for (const CurrencyTransaction& line : transactions) {
        if (line.currency != key)
            continue;
        const QString text = line.reasonDisplay();
        if (!seen.contains(text)) {
            seen.insert(text);
            sources.append(text);
        }
    }
    return sources;
}

char32_t currencyReasonGlyph(const QString& reason)
{
    if (reason == QLatin1String("exchange_out") || reason == QLatin1String("exchange_in"))
        return 0xE24A; // arrow-left-right
    if (reason == QLatin1String("gov_transfer"))
        return 0xE152; // send
    if (reason == QLatin1String("gov_mint"))
        return 0xE1D6; // crown
    if (reason == QLatin1String("initial_credit_grant"))
        return 0xE412; // sparkles
    if (reason == QLatin1String("marketplace_purchase"))
        return 0xE12A; // package
    if (reason == QLatin1String("manual"))
        return 0xE1F9; // pencil
    return 0xE1F5; // history
}

} // namespace tolvik
