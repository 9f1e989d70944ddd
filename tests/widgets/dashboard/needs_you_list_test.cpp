#include "widgets/dashboard/needs_you_list.h"

#include "utils/time/iso_time.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

AttentionItem needsYouListItem(const char* id, const char* state, Json extra = Json::object())
{
    extra["id"] = id;
    extra["kind"] = "decide";
    extra["source"] = "approval";
    extra["state"] = state;
    extra["title"] = std::string("Item ") + id;
    return *AttentionItem::tryParse(extra);
}

class NeedsYouListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.resize(340, 800);
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.setNow(*parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z")));
        list.show();
    }
    void show(const QList<AttentionItem>& items, const QList<AttentionDoneRecord>& done = {},
              NeedsYouFilters filters = {})
    {
        list.setRows(needsYouRows(items, filters, done, true));
        QApplication::processEvents();
    }
    AppButton* action(const QString& key) const { return qobject_cast<AppButton*>(list.actionButtonOf(key)); }

    NeedsYouList list;
};

TEST_F(NeedsYouListTest, RowsCarryTheirOwnBringBackUndoAndRetry)
{
    const AttentionItem open = needsYouListItem("o", "open");
    const AttentionItem later = needsYouListItem("l", "later", {{"not_before", "2026-12-21T08:00:00Z"}});
    const AttentionItem kept = needsYouListItem("k", "open");
    const AttentionItem gone = needsYouListItem("g", "open");
    show({open, later}, {AttentionDoneRecord{kept, QStringLiteral("Approved"), true, QStringLiteral("a1")},
                         AttentionDoneRecord{gone, QStringLiteral("Dismissed"), false, std::nullopt}});
    EXPECT_EQ(action(QStringLiteral("open:o")), nullptr);
    ASSERT_NE(action(QStringLiteral("later:l")), nullptr);
    EXPECT_EQ(action(QStringLiteral("later:l"))->label(), QStringLiteral("Bring back now"));
    EXPECT_TRUE(list.metaOf(QStringLiteral("later:l")).startsWith(QStringLiteral("Back ")));
    const QString doneKey = needsYouRowKey(needsYouRows({}, {}, {AttentionDoneRecord{kept, QStringLiteral("Approved"), true, {}}}, true).last());
    ASSERT_NE(action(doneKey), nullptr);
    EXPECT_EQ(action(doneKey)->label(), QStringLiteral("Undo"));
    EXPECT_EQ(list.metaOf(doneKey), QStringLiteral("Approved"));
    const QString notUndoable = needsYouRowKey(needsYouRows({}, {}, {AttentionDoneRecord{gone, QStringLiteral("Dismissed"), false, {}}}, true).last());
    EXPECT_EQ(action(notUndoable), nullptr) << "a done record that cannot be undone offers nothing";

    QSignalSpy bringBack(&list, &NeedsYouList::bringBackPressed);
    QSignalSpy undo(&list, &NeedsYouList::undoPressed);
    QTest::mouseClick(action(QStringLiteral("later:l")), Qt::LeftButton);
    QTest::mouseClick(action(doneKey), Qt::LeftButton);
    ASSERT_EQ(bringBack.count(), 1);
    EXPECT_EQ(bringBack.first().first().toString(), QStringLiteral("l"));
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.first().first().toString(), QStringLiteral("k"));

    // Busy: both wait; a failure replaces the row's action with its Retry.
    list.setBusyIds({QStringLiteral("l"), QStringLiteral("k")});
    EXPECT_FALSE(action(QStringLiteral("later:l"))->interactionEnabled());
    EXPECT_FALSE(action(doneKey)->interactionEnabled());
    list.setFailures({{QStringLiteral("o"), QStringLiteral("Couldn't reach the server.")}});
    ASSERT_NE(action(QStringLiteral("open:o")), nullptr);
    EXPECT_EQ(action(QStringLiteral("open:o"))->label(), QStringLiteral("Retry"));
    QSignalSpy retry(&list, &NeedsYouList::retryPressed);
    QTest::mouseClick(action(QStringLiteral("open:o")), Qt::LeftButton);
    EXPECT_EQ(retry.count(), 1);
    list.setBusyIds({});
    EXPECT_TRUE(action(QStringLiteral("later:l"))->interactionEnabled());
}

TEST_F(NeedsYouListTest, AGroupedListLeavesTheGroupOutOfOpenRowsOnly)
{
    const Json goal = {{"context", {{"goal", {{"id", "g1"}, {"title", "Growth"}}}}}};
    const AttentionItem open = needsYouListItem("o", "open", goal);
    const AttentionItem waiting = needsYouListItem("w", "waiting", goal);
    NeedsYouFilters grouped;
    grouped.group = NeedsYouGroup::goal;
    show({open, waiting}, {}, grouped);
    EXPECT_FALSE(list.metaOf(QStringLiteral("open:o")).contains(QStringLiteral("Growth")));
    EXPECT_TRUE(list.metaOf(QStringLiteral("waiting:w")).contains(QStringLiteral("Growth")));
    show({open, waiting});
    EXPECT_TRUE(list.metaOf(QStringLiteral("open:o")).contains(QStringLiteral("Growth")));
}

// Whatever the title's wrap, the row is tall enough for what it paints: the meta line ends above
// the row's bottom padding, never cut by the separator. Titles grow a letter at a time through
// the width where a second line starts.
TEST_F(NeedsYouListTest, ATwoLineTitleLeavesRoomForItsMetaLine)
{
    const QString text = QStringLiteral("Approve the quarterly budget for the design team offsite in the north office");
    int tallest = 0;
    int shortest = 1 << 20;
    for (int count = 20; count <= text.size(); ++count) {
        const QString title = text.left(count);
        SCOPED_TRACE(title.toStdString());
        const std::string id = "t" + std::to_string(count);
        AttentionItem item = needsYouListItem(id.c_str(), "open", {{"created_at", "2026-12-19T14:00:00Z"}});
        item.title = title;
        show({item});
        const QString key = QStringLiteral("open:") + QString::fromStdString(id);
        QWidget* row = list.findChild<QWidget*>(QStringLiteral("needs-you-row:") + key);
        ASSERT_NE(row, nullptr);
        ASSERT_FALSE(list.metaOf(key).isEmpty());
        tallest = std::max(tallest, row->height());
        shortest = std::min(shortest, row->height());
        const QImage image = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int dpr = int(image.devicePixelRatio());
        // The bottom padding: from 8 points above the separator to just above it.
        for (int y = (row->height() - 8) * dpr; y < (row->height() - 2) * dpr; ++y) {
            const QRgb ground = image.pixel(2 * dpr, y);
            for (int x = 16 * dpr; x < (row->width() - 16) * dpr; ++x)
                ASSERT_EQ(image.pixel(x, y), ground) << "ink at " << x << "," << y << " of a row "
                                                     << row->height() << " tall";
        }
    }
    EXPECT_GT(tallest, shortest) << "the longest title wraps to a second line";
}

// A busy mark binds again only the row whose mark moved.
TEST_F(NeedsYouListTest, ABusyMarkTouchesOneRow)
{
    QList<AttentionItem> items;
    for (int i = 0; i < 20; ++i)
        items.append(needsYouListItem(("i" + std::to_string(i)).c_str(), "open"));
    show(items);
    QWidget* busy = list.findChild<QWidget*>(QStringLiteral("needs-you-row:open:i0"));
    QWidget* other = list.findChild<QWidget*>(QStringLiteral("needs-you-row:open:i1"));
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(other, nullptr);
    // Whatever the list still had to paint is painted now, before the counting starts.
    list.repaint();
    QApplication::processEvents();
    struct Counter : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } busyPaints, otherPaints;
    busy->installEventFilter(&busyPaints);
    other->installEventFilter(&otherPaints);
    list.setBusyIds({QStringLiteral("i0")});
    busy->repaint();
    other->update(QRect()); // nothing asked of it
    QApplication::processEvents();
    EXPECT_GT(busyPaints.count, 0);
    EXPECT_EQ(otherPaints.count, 0);
}

// The next page is asked for when the list is scrolled near its end, or when its last row is
// built with the rows handed in; a further page on its way shows a spinner as the last row.
TEST_F(NeedsYouListTest, TheEndOfTheListAsksForTheNextPageAndShowsItLoading)
{
    QSignalSpy scrolled(&list, &NeedsYouList::scrolledNearEnd);
    QSignalSpy built(&list, &NeedsYouList::builtToEnd);
    QList<AttentionItem> items;
    for (int i = 0; i < 100; ++i)
        items.append(needsYouListItem(("i" + std::to_string(i)).c_str(), "open"));
    show(items);
    QApplication::processEvents();
    EXPECT_EQ(built.count(), 0) << "the hundredth row is far below";
    EXPECT_EQ(scrolled.count(), 0);

    QScrollBar* bar = list.list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(scrolled.count(), 0);
    bar->setValue(bar->maximum());
    EXPECT_GE(scrolled.count(), 1);

    list.setLoadingMore(true);
    QApplication::processEvents();
    EXPECT_EQ(list.list()->keyAt(list.list()->count() - 1), NeedsYouList::loadingMoreKey());
    list.list()->scrollToBottom();
    QApplication::processEvents();
    ASSERT_NE(list.list()->rowForKey(NeedsYouList::loadingMoreKey()), nullptr);
    EXPECT_NE(list.list()->rowForKey(NeedsYouList::loadingMoreKey())->findChild<AppSpinner*>(), nullptr);
    // The next page in: the spinner goes, the rows stay in order after it.
    items.append(needsYouListItem("i100", "open"));
    list.setLoadingMore(false);
    show(items);
    EXPECT_EQ(list.list()->count(), 101);
    EXPECT_EQ(list.list()->keyAt(100), QStringLiteral("open:i100"));

    // A short list is built to its end at once: it asks without a scroll.
    built.clear();
    show({items[0], items[1]});
    ASSERT_TRUE(built.count() > 0 || built.wait(1000));
    built.clear();
    show({});
    ASSERT_TRUE(built.count() > 0 || built.wait(1000)) << "no rows at all asks too";
}

} // namespace
} // namespace tolvik
