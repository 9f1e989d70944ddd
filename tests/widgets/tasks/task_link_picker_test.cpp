#include "widgets/tasks/task_link_picker.h"

#include "support/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/ui/app_input.h"

#include <gtest/gtest.h>


namespace tolvik {

namespace {

TaskLinkOption taskLinkPickerTestOption(const char* id)
{
    return TaskLinkOption{QString::fromLatin1(id), QString::fromLatin1(id), {}, {}, {}, {}};
}

} // namespace

TEST(TaskLinkPickerBodyTest, PagedSearchWaitsForTypingToSettle)
{
    test::FakeClock clock;
    QStringList asked;
    TaskLinkPickerOptions options;
    options.searchPage = [&asked](QString query, std::optional<QString>) -> QCoro::Task<TaskLinkPage> {
        asked << query;
        TaskLinkPage page;
        page.options = {taskLinkPickerTestOption("a")};
        co_return page;
    };
    TaskLinkPickerBody body({}, QStringLiteral("process"), {}, options, nullptr);
    EXPECT_EQ(asked, QStringList{QString()}) << "the first page is asked at opening";
    body.setQuery(QStringLiteral("ab"));
    clock.advanceMs(200);
    body.setQuery(QStringLiteral("abc "));
    clock.advanceMs(299);
    EXPECT_EQ(asked.size(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(asked, (QStringList{QString(), QStringLiteral("abc")}));
    EXPECT_EQ(TaskLinkPickerBody::pluralOf(QStringLiteral("process"), {}), QStringLiteral("processes"));
    EXPECT_EQ(TaskLinkPickerBody::titleOf(QStringLiteral("room"), {}), QStringLiteral("Link Thread"));
}

TEST(TaskLinkPickerBodyTest, LinkedLockedAndRemovableRowsAndEnter)
{
    QStringList added;
    QStringList removed;
    TaskLinkPickerOptions options;
    options.lockedIds = {QStringLiteral("locked")};
    options.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        co_return QList<TaskLinkOption>{taskLinkPickerTestOption("locked"), taskLinkPickerTestOption("linked"),
                                        taskLinkPickerTestOption("free")};
    };
    {
        // Without a remove action a linked row cannot be chosen; Enter skips it and the locked one.
        TaskLinkPickerBody body({QStringLiteral("linked")}, QStringLiteral("task"),
                                [&added](QString id) { added << id; }, options, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return !body.searching(); }));
        body.pick(QStringLiteral("linked"));
        body.pick(QStringLiteral("locked"));
        EXPECT_TRUE(added.isEmpty());
        Q_EMIT body.searchField()->submitted(QString());
        EXPECT_EQ(added, QStringList{QStringLiteral("free")});
        EXPECT_EQ(body.addedCount(), 1);
    }
    added.clear();
    options.onRemove = [&removed](QString id) { removed << id; };
    TaskLinkPickerBody body({QStringLiteral("linked")}, QStringLiteral("task"), [&added](QString id) { added << id; },
                            options, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return !body.searching(); }));
    Q_EMIT body.searchField()->submitted(QString());
    EXPECT_EQ(removed, QStringList{QStringLiteral("linked")}) << "with a remove action Enter unlinks the first linked row";
    EXPECT_FALSE(body.isLinked(QStringLiteral("linked")));
    EXPECT_EQ(body.addedCount(), 0) << "an id linked at opening and removed changes no count";
    body.pick(QStringLiteral("linked"));
    EXPECT_EQ(added, QStringList{QStringLiteral("linked")});
    EXPECT_TRUE(body.isLinked(QStringLiteral("linked")));
}

} // namespace tolvik
