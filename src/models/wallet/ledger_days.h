#pragma once

#include "models/wallet/wallet_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// "Today", "Yesterday", else "Monday, Mar 3", by calendar days in the local zone.
QString ledgerDayLabel(Instant day, Instant now);

// One item of the grouped ledger: a day heading or the transaction at `index` of the list given.
struct LedgerItem
{
    std::optional<QString> heading;
    qsizetype index = -1;
};

// The transactions, each preceded by its day heading whenever that differs from the one before;
// `currency` narrows them to one key. `now` is read once by the caller.
QList<LedgerItem> groupLedgerByDay(const QList<CurrencyTransaction>& transactions,
                                   const std::optional<QString>& currency, Instant now);

// The distinct currencies of the transactions, in the order first met.
QStringList ledgerCurrencies(const QList<CurrencyTransaction>& transactions);

} // namespace tolvik
