#include "models/wallet/ledger_days.h"

#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QSet>

namespace tolvik {

QString ledgerDayLabel(Instant day, Instant now)
{
    const QDate date = toLocalDateTime(day).date();
    const qint64 back = date.daysTo(toLocalDateTime(now).date());
    if (back == 0)
        return QStringLiteral("Today");
    if (back == 1)
        return QStringLiteral("Yesterday");
    static const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(kDays[date.dayOfWeek() - 1]) + QStringLiteral(", ")
           + QString::fromLatin1(kMonths[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.day());
}

QList<LedgerItem> groupLedgerByDay(const QList<CurrencyTransaction>& transactions,
                                   const std::optional<QString>& currency, Instant now)
{
    QList<LedgerItem> items;
    items.reserve(transactions.size() + transactions.size() / 8 + 1);
    QString previous;
    bool first = true;
    // Rows of one day come together: the label is worked out once per local date.
    QDate previousDate;
    for (qsizetype i = 0; i < transactions.size(); ++i) {
        const CurrencyTransaction& t = transactions.at(i);
        if (currency && t.currency != *currency)
            continue;
        const QDate date = toLocalDateTime(t.createdAt).date();
        if (first || date != previousDate) {
            const QString heading = ledgerDayLabel(t.createdAt, now);
            if (first || heading != previous)
                items.push_back(LedgerItem{heading, -1});
            previous = heading;
            previousDate = date;
            first = false;
        }
        items.push_back(LedgerItem{std::nullopt, i});
    }
    return items;
}

QStringList ledgerCurrencies(const QList<CurrencyTransaction>& transactions)
{
    QStringList keys;
    QSet<QString> seen;
    for (const CurrencyTransaction& t : transactions)
        if (!seen.contains(t.currency)) {
            seen.insert(t.currency);
            keys.append(t.currency);
        }
    return keys;
}

} // namespace tolvik
