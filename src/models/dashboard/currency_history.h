#pragma once

#include "models/wallet/currency_amounts.h"
#include "models/wallet/wallet_records.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One card of the currency history: every transaction of one task, or one other transaction.
struct CurrencyHistoryGroup
{
    std::optional<QString> taskId; // none for an activity card
    QString title;
    QString reason;    // the wire reason of the transaction that opened the group
    Instant time;      // the time of the transaction that opened the group
    CurrencyAmounts amounts;
    bool isTaskGroup = false;
    bool operator==(const CurrencyHistoryGroup&) const = default;
};

// Task-related transactions with a task id gather per task (titled by the first one's task
// title, else "Task completed"); every other one is a card of its own titled by its reason
// text. Newest first by the opening transaction's time; one pass and one sort.
QList<CurrencyHistoryGroup> groupCurrencyTransactions(const QList<CurrencyTransaction>& transactions);

// The balance strip's keys: the six fixed currencies, then the governance tokens the balances
// hold, in their order.
QStringList currencyBalanceKeys(const CurrencyAmounts& balances);

// A task card's chips: its non-zero fixed currencies in display order, then its non-zero
// governance tokens. A card whose only amount is a token shows that token, never a row of
// "+0" chips.
QStringList currencyTaskChipKeys(const CurrencyAmounts& amounts);

// "+5 Knowledge", "-3 Time" (the name as given).
QString currencyChipText(qint64 amount, const QString& name);

// "Bad", "Poor", "Average", "Good", "Excellent" for 1 to 5; empty otherwise.
QString currencyRatingLabel(qint64 rating);
// Faces and feedback show only for a rating from 1 to 5.
bool currencyRatingShown(const std::optional<qint64>& rating);

// The detail sheet's description of a fixed currency; empty for any other key.
QString currencyDescription(const QString& key);

// The distinct reason texts of the transactions in one currency, first seen first.
QStringList currencySources(const QList<CurrencyTransaction>& transactions, const QString& key);

// The activity card's glyph for a wire reason.
char32_t currencyReasonGlyph(const QString& reason);

} // namespace tolvik
