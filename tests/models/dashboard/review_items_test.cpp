#include "models/dashboard/review_items.h"

#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task reviewTestTask(const QString& id, Instant created, const QString& createdBy = QStringLiteral("user-ada"))
{
    TaskData data;
    data.id = id;
    data.title = id;
    data.createdBy = createdBy;
    data.createdAt = created;
    return Task(std::move(data));
}

QString reviewTestJson(const TaskPatchMap& patch)
{
    return QString::fromStdString(taskPatchToJson(patch).dump());
}

class ReviewItemsTest : public test::CalendarLocalTest
{
};

TEST_F(ReviewItemsTest, ItemsAreEveryTaskNewestFirstAndNoneWhileSignedOut)
{
    const QList<Task> tasks{reviewTestTask(QStringLiteral("old"), at("2026-03-01T09:00:00")),
                            reviewTestTask(QStringLiteral("new"), at("2026-03-03T09:00:00"), QStringLiteral("system")),
                            reviewTestTask(QStringLiteral("mid"), at("2026-03-02T09:00:00"))};
    const QList<ReviewItem> items = reviewItemsOf(tasks, true);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].task->id, QStringLiteral("new"));
    EXPECT_EQ(items[1].task->id, QStringLiteral("mid"));
    EXPECT_EQ(items[2].task->id, QStringLiteral("old"));
    EXPECT_EQ(items[0].createdAt, at("2026-03-03T09:00:00"));
    EXPECT_TRUE(reviewItemsOf(tasks, false).isEmpty());
}

TEST_F(ReviewItemsTest, LocalDaysMakeTheHeadersEvenWhenBothTimesShareTheirUtcDay)
{
    // 23:30 and 00:30 in Berlin (UTC+1) are 22:30 and 23:30 of one UTC day.
    const Instant lateEvening = at("2026-03-02T23:30:00");
    const Instant pastMidnight = at("2026-03-03T00:30:00");
    ASSERT_EQ(formatWireTime(lateEvening).left(10), formatWireTime(pastMidnight).left(10));
    EXPECT_FALSE(isSameReviewDay(lateEvening, pastMidnight));
    const QList<ReviewItem> items = reviewItemsOf({reviewTestTask(QStringLiteral("a"), lateEvening),
                                                   reviewTestTask(QStringLiteral("b"), pastMidnight),
                                                   reviewTestTask(QStringLiteral("c"), at("2026-03-03T18:00:00"))},
                                                  true);
    const QList<ReviewRow> rows = reviewRowsOf(items);
    using K = ReviewRow::Kind;
    const QList<ReviewRow> expected{{K::header, 0}, {K::item, 0}, {K::item, 1}, {K::header, 2}, {K::item, 2}};
    EXPECT_EQ(rows, expected) << "c and b share the 3rd; a stands under the 2nd";
}

TEST_F(ReviewItemsTest, HeadersReadTodayYesterdayByCalendarDayElseTheWeekdayAndDate)
{
    const Instant now = at("2026-03-30T00:30:00"); // Berlin's clocks went forward on the 29th: a 23-hour day
    struct Case
    {
        const char* created;
        const char* header;
    };
    const QList<Case> cases{
        {"2026-03-30T00:10:00", "Today"},
        {"2026-03-29T00:05:00", "Yesterday"}, // more than 24 hours ago, still the day before
        {"2026-03-29T23:59:00", "Yesterday"},
        {"2026-03-28T23:59:00", "Saturday, Mar 28"},
        {"2026-03-02T09:00:00", "Monday, Mar 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reviewDayHeader(at(c.created), now), QString::fromLatin1(c.header)) << c.created;
}

TEST_F(ReviewItemsTest, TheAssistantMadeTasksAreTheAssistantsTheSystemsAndThoseWithPlansOrParents)
{
    const Instant when = at("2026-03-02T09:00:00");
    Task person = reviewTestTask(QStringLiteral("p"), when);
    EXPECT_FALSE(isAssistantCreatedTask(person));
    EXPECT_TRUE(isAssistantCreatedTask(reviewTestTask(QStringLiteral("a"), when, QStringLiteral("ai-assistant"))));
    EXPECT_TRUE(isAssistantCreatedTask(reviewTestTask(QStringLiteral("s"), when, QStringLiteral("system"))));
    Task withParent = person;
    withParent.edit().parentLinkIds = {QStringLiteral("mission")};
    EXPECT_TRUE(isAssistantCreatedTask(withParent)) << "a person's task with a parent link";
    Task withQuest = person;
    withQuest.edit().questDocument = QStringLiteral("# Plan");
    EXPECT_TRUE(isAssistantCreatedTask(withQuest));
    Task withResults = person;
    withResults.edit().keyResults = QStringLiteral("- ship");
    EXPECT_TRUE(isAssistantCreatedTask(withResults));
}

TEST_F(ReviewItemsTest, TheCurrencyEditorAcceptsOnlyAWholeRewardAndARatingFromOneToFive)
{
    struct Case
    {
        const char* knowledge;
        const char* rating;
        const char* written; // empty: refused
    };
    const QList<Case> cases{
        {"0", "", R"({"knowledge_reward":0})"},
        {" 12 ", " 5 ", R"({"knowledge_reward":12,"gratification_rating":5})"},
        {"3", "1", R"({"knowledge_reward":3,"gratification_rating":1})"},
        {"3", "abc", R"({"knowledge_reward":3})"}, // letters: no rating, the stored one stays
        {"3", "6", ""},
        {"3", "0", ""},
        {"-1", "", ""},
        {"abc", "", ""},
        {"", "2", ""},
    };
    for (const Case& c : cases) {
        const std::optional<TaskPatchMap> patch =
            reviewCurrencyPatch(QString::fromLatin1(c.knowledge), QString::fromLatin1(c.rating));
        if (QByteArray(c.written).isEmpty()) {
            EXPECT_FALSE(patch) << c.knowledge << " / " << c.rating;
            continue;
        }
        ASSERT_TRUE(patch) << c.knowledge << " / " << c.rating;
        EXPECT_EQ(reviewTestJson(*patch), QString::fromLatin1(c.written));
    }
}

TEST_F(ReviewItemsTest, TypedFieldsMakeAPatchOnlyWhenTheTitleIsNotBlankAndSomethingChanged)
{
    Task task = reviewTestTask(QStringLiteral("t"), at("2026-03-02T09:00:00"));
    task.edit().description = QStringLiteral("Old");
    EXPECT_FALSE(reviewTypedPatch(task, QStringLiteral("   "), QStringLiteral("New")));
    EXPECT_FALSE(reviewTypedPatch(task, QStringLiteral(" t "), QStringLiteral("Old ")));
    const std::optional<TaskPatchMap> patch = reviewTypedPatch(task, QStringLiteral(" Renamed "), QStringLiteral(" New "));
    ASSERT_TRUE(patch);
    EXPECT_EQ(reviewTestJson(*patch), QStringLiteral(R"({"title":"Renamed","description":"New"})"));
}

} // namespace
} // namespace tolvik
