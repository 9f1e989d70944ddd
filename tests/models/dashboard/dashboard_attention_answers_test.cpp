#include "models/dashboard/attention_answers.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tolvik {
namespace {

AttentionItem attentionItemOf(const Json& answers, const Json& picks)
{
    return *AttentionItem::tryParse(Json{{"id", "item-1"}, {"source", "approval"}, {"kind", "decide"}, {"answers", answers}, {"picks", picks}});
}

TEST(AttentionAnswers, WireNamesRoundTripAndUnknownNamesAreSkippedInOrder)
{
    const QList<AnswerId> all{AnswerId::notMine, AnswerId::redirect, AnswerId::add,     AnswerId::done,
                              AnswerId::notImportant, AnswerId::wrong, AnswerId::handle, AnswerId::more,
                              AnswerId::waitingOn, AnswerId::task, AnswerId::later, AnswerId::ask};
    for (AnswerId answer : all)
        EXPECT_EQ(answerIdFromWire(answerWireName(answer)), answer) << answerWireName(answer).toStdString();
    EXPECT_EQ(answerWireName(AnswerId::waitingOn), QStringLiteral("waiting_on"));
    EXPECT_EQ(answerIdFromWire(QStringLiteral("Later")), std::nullopt);

    const AttentionItem item = attentionItemOf(Json::array({"later", "nonsense", 3, "ask", "later"}), Json());
    EXPECT_EQ(item.answers, (QList<AnswerId>{AnswerId::later, AnswerId::ask, AnswerId::later}));
    EXPECT_TRUE(item.picks.isEmpty());
    EXPECT_FALSE(AttentionItem::tryParse(Json{{"id", ""}}));
    EXPECT_FALSE(AttentionItem::tryParse(Json::array()));
}

TEST(AttentionAnswers, PersonAnswersCarryTheirPickTextAndTheOthersNone)
{
    EXPECT_EQ(specOf(AnswerId::redirect).pickerTitle, QStringLiteral("Hand to"));
    EXPECT_EQ(specOf(AnswerId::add).pickerTitle, QStringLiteral("Bring in"));
    EXPECT_EQ(specOf(AnswerId::waitingOn).pickerTitle, QStringLiteral("Waiting on"));
    EXPECT_EQ(specOf(AnswerId::waitingOn).input, AnswerInput::personText);
    EXPECT_EQ(specOf(AnswerId::wrong).input, AnswerInput::text);
    EXPECT_EQ(specOf(AnswerId::later).input, AnswerInput::time);
    EXPECT_EQ(specOf(AnswerId::done).pickerTitle, std::nullopt);
    // The single ellipsis character, not three full stops.
    EXPECT_EQ(specOf(AnswerId::redirect).label, QString::fromUtf8("It's for\u2026"));
}

TEST(AttentionAnswers, OfferedPicksAndMoreAnswers)
{
    struct Case
    {
        const char* what;
        Json answers;
        Json picks;
        QList<AnswerId> offered;
        QList<AnswerId> shown;
        QList<AnswerId> more;
    };
    const Case cases[] = {
        {"nothing offered falls back to ask alone", Json::array(), Json::array({"later"}), {AnswerId::ask}, {}, {}},
        {"picks keep their own order and only offered ones show",
         Json::array({"done", "later", "ask", "wrong"}), Json::array({"wrong", "later", "handle"}),
         {AnswerId::done, AnswerId::later, AnswerId::ask, AnswerId::wrong},
         {AnswerId::wrong, AnswerId::later},
         {AnswerId::done}},
        {"repeated picks remain", Json::array({"later", "done"}), Json::array({"later", "later"}),
         {AnswerId::later, AnswerId::done}, {AnswerId::later, AnswerId::later}, {AnswerId::done}},
        {"ask never goes into the more answers", Json::array({"ask", "not_mine"}), Json::array(),
         {AnswerId::ask, AnswerId::notMine}, {}, {AnswerId::notMine}},
    };
    for (const Case& c : cases) {
        const AttentionItem item = attentionItemOf(c.answers, c.picks);
        EXPECT_EQ(offeredAnswers(item), c.offered) << c.what;
        EXPECT_EQ(shownPicks(item), c.shown) << c.what;
        EXPECT_EQ(moreAnswers(offeredAnswers(item), shownPicks(item)), c.more) << c.what;
    }
}

class SnoozeTimesTest : public ::testing::Test
{
protected:
    void SetUp() override { setLocalTimeZoneForTesting(QTimeZone("America/New_York")); }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }
    static Instant at(const char* iso) { return *parseIsoStrict(QString::fromLatin1(iso)); }
};

TEST_F(SnoozeTimesTest, MorningsAreNineLocalOnTheNextDayAndTheNextMonday)
{
    struct Case
    {
        const char* now;
        const char* tomorrow;
        const char* monday;
    };
    // New York is UTC-5 in winter, UTC-4 from 8 March 2026.
    const Case cases[] = {
        // Saturday 19 Dec 2026, 23:30 local (already Sunday in UTC).
        {"2026-12-20T04:30:00Z", "2026-12-20T14:00:00Z", "2026-12-21T14:00:00Z"},
        // Friday 18 Dec 2026, 16:00 local: next week is Monday three days later.
        {"2026-12-18T21:00:00Z", "2026-12-19T14:00:00Z", "2026-12-21T14:00:00Z"},
        // Sunday: the next Monday is the next day.
        {"2026-12-20T15:00:00Z", "2026-12-21T14:00:00Z", "2026-12-21T14:00:00Z"},
        // Monday: a week later.
        {"2026-12-21T08:00:00Z", "2026-12-22T14:00:00Z", "2026-12-28T14:00:00Z"},
        // The last day of the year carries into the next.
        {"2026-12-31T20:00:00Z", "2027-01-01T14:00:00Z", "2027-01-04T14:00:00Z"},
        // Across the change to summer time the morning stays at nine local.
        {"2026-03-07T17:00:00Z", "2026-03-08T13:00:00Z", "2026-03-09T13:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatWireTime(tomorrowMorning(at(c.now))), formatWireTime(at(c.tomorrow))) << c.now;
        EXPECT_EQ(formatWireTime(nextMondayMorning(at(c.now))), formatWireTime(at(c.monday))) << c.now;
    }
    ASSERT_EQ(snoozeChoices().size(), 2);
    EXPECT_EQ(snoozeChoices()[0].label, QStringLiteral("Tomorrow"));
    EXPECT_EQ(snoozeChoices()[1].label, QStringLiteral("Next week"));
}

TEST_F(SnoozeTimesTest, AReturnTimeNamesNearDaysAndOtherwiseTheDate)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const Instant now = at("2026-12-21T13:00:00Z"); // Monday 08:00 local
    const QString tomorrow = returnsAt(at("2026-12-22T14:00:00Z"), now);
    EXPECT_TRUE(tomorrow.startsWith(QStringLiteral("tomorrow, 9:00"))) << tomorrow.toStdString();
    EXPECT_TRUE(tomorrow.endsWith(QStringLiteral("AM"))) << tomorrow.toStdString();
    EXPECT_TRUE(returnsAt(at("2026-12-21T22:00:00Z"), now).startsWith(QStringLiteral("today, 5:00")));
    EXPECT_TRUE(returnsAt(at("2026-12-20T22:00:00Z"), now).startsWith(QStringLiteral("yesterday, ")));
    // Late on the same UTC day is already the next local day here.
    EXPECT_TRUE(returnsAt(at("2026-12-22T04:30:00Z"), now).startsWith(QStringLiteral("today, 11:30")));
    const QString later = returnsAt(at("2026-12-26T19:30:00Z"), now);
    EXPECT_TRUE(later.startsWith(QStringLiteral("Dec 26, 2:30"))) << later.toStdString();
    QLocale::setDefault(before);
}

TEST(AttentionAnswers, AnAnswerResultReadsOnlyExactValues)
{
    const AnswerResult read = AnswerResult::fromJson(
        Json{{"answer_id", "a1"}, {"ends", "nobody"}, {"effect", "Handed to Bo"}, {"thread_id", ""}, {"can_undo", "true"}});
    EXPECT_EQ(read.answerId, QStringLiteral("a1"));
    EXPECT_EQ(read.ends, AnswerEnds::no);
    EXPECT_EQ(read.effect, QStringLiteral("Handed to Bo"));
    EXPECT_EQ(read.threadId, std::nullopt);
    EXPECT_FALSE(read.canUndo);
    const AnswerResult ended = AnswerResult::fromJson(Json{{"ends", "everyone"}, {"thread_id", "t9"}, {"can_undo", true}});
    EXPECT_EQ(ended.ends, AnswerEnds::everyone);
    EXPECT_EQ(ended.threadId, QStringLiteral("t9"));
    EXPECT_TRUE(ended.canUndo);
}

TEST(AttentionAnswers, ASnoozedItemCarriesItsReturnInItsRow)
{
    const AttentionItem item = attentionItemOf(Json::array({"later"}), Json::array());
    const Instant until = *parseIsoStrict(QStringLiteral("2026-12-21T14:00:00Z"));
    const AttentionItem snoozed = item.copyWith(AttentionState::later, until);
    EXPECT_EQ(snoozed.state, AttentionState::later);
    EXPECT_EQ(snoozed.notBefore, until);
    EXPECT_EQ(snoozed.raw()["state"], "later");
    EXPECT_NE(snoozed, item);
    EXPECT_EQ(*AttentionItem::tryParse(snoozed.raw()), snoozed);
}

} // namespace
} // namespace tolvik
