#include "widgets/tasks/links/task_link_picker_more.h"

#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include <deque>
#include <stdexcept>

namespace tolvik {
namespace {

TEST(TaskLinkPickerMoreRowTest, SpinnerUntilFailedThenAKeyedRetryRow)
{
    int retries = 0;
    TaskLinkPickerMoreRow loading(false, [&] { ++retries; });
    loading.resize(300, 40);
    loading.show();
    ASSERT_NE(loading.spinner(), nullptr);
    EXPECT_EQ(loading.findChild<QWidget*>(TaskLinkPickerMoreRow::kRetryKey), nullptr);
    EXPECT_EQ(loading.layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    QTest::mouseClick(&loading, Qt::LeftButton);
    QTest::mouseClick(loading.spinner(), Qt::LeftButton);
    EXPECT_EQ(retries, 0);

    TaskLinkPickerMoreRow failed(true, [&] { ++retries; });
    failed.resize(300, 40);
    failed.show();
    EXPECT_EQ(failed.spinner(), nullptr);
    auto* retry = failed.findChild<MenuRow*>(TaskLinkPickerMoreRow::kRetryKey);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), QString::fromUtf8("Couldn't load more \xC2\xB7 Retry"));
    EXPECT_EQ(retry->leading().glyph, glyphs::kChevronDown);
    EXPECT_FALSE(retry->leading().color.isValid());
    EXPECT_TRUE(retry->subtitle().isEmpty());
    EXPECT_TRUE(retry->trailing().isNone());
    EXPECT_TRUE(retry->isRowEnabled());
    EXPECT_FALSE(retry->isSelected());
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
}

class TaskLinkPickerPagingTest : public ::testing::Test
{
protected:
    struct Request
    {
        QString query;
        std::optional<QString> cursor;
        Completer<TaskLinkPickerPaging::Page> answer;
    };

    TaskLinkPickerPagingTest()
        : paging(
              [this](QString query, std::optional<QString> cursor) {
                  requests.push_back({query, cursor, {}});
                  return requests.back().answer.task();
              },
              [this] { ++changes; })
    {
    }

    void answer(std::size_t index, QStringList ids, QString next)
    {
        TaskLinkPage page;
        for (const QString& id : ids)
            page.options.append(TaskLinkOption{id, id, {}, {}, {}, {}});
        if (!next.isEmpty())
            page.nextCursor = next;
        requests[index].answer.complete(std::move(page));
        test::drainEvents();
    }
    QStringList ids() const
    {
        QStringList out;
        for (const TaskLinkOption& option : paging.options())
            out << option.id;
        return out;
    }
    void fail(std::size_t index)
    {
        requests[index].answer.fail(std::runtime_error("offline"));
        test::drainEvents();
    }

    std::deque<Request> requests;
    int changes = 0;
    TaskLinkPickerPaging paging;
};

TEST_F(TaskLinkPickerPagingTest, RetryClearsTheFailureAtOnceAndAsksOnce)
{
    paging.search(QStringLiteral("bug"));
    EXPECT_FALSE(paging.showsMoreRow()); // never while the first page loads
    answer(0, {QStringLiteral("t1"), QStringLiteral("t2")}, QStringLiteral("c2"));
    EXPECT_TRUE(paging.showsMoreRow());

    paging.nearEnd();
    paging.nearEnd(); // one request at a time
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].cursor, QStringLiteral("c2"));
    fail(1);
    EXPECT_TRUE(paging.moreFailed());
    EXPECT_TRUE(paging.showsMoreRow());

    paging.nearEnd(); // scrolling to the end after a failure loads nothing
    EXPECT_EQ(requests.size(), 2u);

    const int before = changes;
    paging.retryMore();
    EXPECT_FALSE(paging.moreFailed()); // back to the spinner at once
    EXPECT_GT(changes, before);
    paging.retryMore(); // a second quick tap asks for nothing
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].cursor, QStringLiteral("c2"));

    answer(2, {QStringLiteral("t2"), QStringLiteral("t3")}, QString()); // a repeat is listed once
    EXPECT_EQ(ids(), (QStringList{"t1", "t2", "t3"}));
    EXPECT_FALSE(paging.showsMoreRow()); // the last page is merged
    paging.nearEnd();
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(TaskLinkPickerPagingTest, ANewSearchDropsTheCursorTheFailureAndLateAnswers)
{
    paging.search(QStringLiteral("a"));
    answer(0, {QStringLiteral("t1")}, QStringLiteral("c2"));
    paging.nearEnd();
    fail(1);
    ASSERT_TRUE(paging.moreFailed());

    paging.search(QStringLiteral("b"));
    EXPECT_FALSE(paging.moreFailed());
    EXPECT_FALSE(paging.cursor().has_value());
    EXPECT_FALSE(paging.showsMoreRow());
    // A search without pages never shows the row; a failed first page neither.
    answer(2, {QStringLiteral("t9")}, QString());
    EXPECT_FALSE(paging.showsMoreRow());
    paging.search(QStringLiteral("c"));
    fail(3);
    EXPECT_TRUE(paging.firstFailed());
    EXPECT_FALSE(paging.showsMoreRow());
    // An empty first page with a cursor shows no row either.
    paging.search(QStringLiteral("d"));
    answer(4, {}, QStringLiteral("c5"));
    EXPECT_FALSE(paging.showsMoreRow());

    // An answer to an older search is dropped.
    paging.search(QStringLiteral("e"));
    paging.search(QStringLiteral("f"));
    answer(5, {QStringLiteral("old")}, QStringLiteral("x"));
    EXPECT_TRUE(paging.options().isEmpty());
    EXPECT_TRUE(paging.loadingFirst());
}

TEST_F(TaskLinkPickerPagingTest, APageOfOnlyRepeatsStillMovesTheCursor)
{
    paging.search(QStringLiteral("bug"));
    answer(0, {QStringLiteral("t1"), QStringLiteral("t2")}, QStringLiteral("c2"));
    paging.nearEnd();
    answer(1, {QStringLiteral("t2"), QStringLiteral("t1")}, QStringLiteral("c3"));
    EXPECT_EQ(ids(), (QStringList{"t1", "t2"}));
    EXPECT_EQ(paging.cursor(), QStringLiteral("c3"));
    paging.nearEnd();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].cursor, QStringLiteral("c3")) << "the next page is asked past the repeats";
    // A page answering an older search after a newer one began is never appended.
    paging.search(QStringLiteral("fix"));
    answer(2, {QStringLiteral("late")}, QString());
    EXPECT_TRUE(paging.options().isEmpty());
}

} // namespace
} // namespace tolvik
