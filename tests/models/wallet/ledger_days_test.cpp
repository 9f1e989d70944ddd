#include "models/wallet/ledger_days.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class LedgerDaysTest : public ::testing::Test
{
protected:
    void SetUp() override { setLocalTimeZoneForTesting(QTimeZone("America/New_York")); }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }
    static Instant at(int month, int day, int hour)
    {
        return *instantFromDateTime(QDateTime(QDate(2025, month, day), QTime(hour, 0), localTimeZone()));
    }
    static CurrencyTransaction row(const char* id, const char* currency, Instant created)
    {
        CurrencyTransaction t;
        t.id = QString::fromLatin1(id);
        t.currency = QString::fromLatin1(currency);
        t.amount = 1;
        t.reason = QStringLiteral("manual");
        t.createdAt = created;
        return t;
    }
};

TEST_F(LedgerDaysTest, HeadingsFollowLocalCalendarDays)
{
    const Instant now = at(3, 10, 9); // the day after the spring clock change
    EXPECT_EQ(ledgerDayLabel(at(3, 10, 0), now), QStringLiteral("Today"));
    EXPECT_EQ(ledgerDayLabel(at(3, 9, 23), now), QStringLiteral("Yesterday")) << "a 23-hour day still counts as one";
    EXPECT_EQ(ledgerDayLabel(at(3, 3, 12), now), QStringLiteral("Monday, Mar 3"));
    EXPECT_EQ(ledgerDayLabel(at(3, 12, 12), now), QStringLiteral("Wednesday, Mar 12")) << "a future day is dated";
}

TEST_F(LedgerDaysTest, ADayHeadsItsRowsOnceAndAFilterNarrowsThem)
{
    const Instant now = at(3, 10, 9);
    const QList<CurrencyTransaction> rows{row("a", "credits", at(3, 10, 8)), row("b", "knowledge", at(3, 10, 1)),
                                          row("c", "credits", at(3, 9, 20)), row("d", "credits", at(3, 3, 12))};
    auto shape = [&rows](const QList<LedgerItem>& items) {
        QStringList out;
        for (const LedgerItem& item : items)
            out.append(item.heading ? *item.heading : rows.at(item.index).id);
        return out;
    };
    EXPECT_EQ(shape(groupLedgerByDay(rows, std::nullopt, now)),
              QStringList({"Today", "a", "b", "Yesterday", "c", "Monday, Mar 3", "d"}));
    EXPECT_EQ(shape(groupLedgerByDay(rows, QStringLiteral("knowledge"), now)), QStringList({"Today", "b"}));
    EXPECT_TRUE(groupLedgerByDay(rows, QStringLiteral("time"), now).isEmpty());
    EXPECT_EQ(ledgerCurrencies(rows), QStringList({"credits", "knowledge"}));
}

} // namespace
} // namespace tolvik
