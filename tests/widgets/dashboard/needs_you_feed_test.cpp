#include "widgets/dashboard/needs_you_feed.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tolvik {
namespace {

QList<AttentionItem> feedTestItems(int count)
{
    QList<AttentionItem> items;
    for (int i = 0; i < count; ++i)
        items.append(*AttentionItem::tryParse(Json{{"id", "f" + std::to_string(i)},
                                                   {"source", "approval"},
                                                   {"kind", "decide"},
                                                   {"title", "Item " + std::to_string(i)}}));
    return items;
}

// A wheel turn over a widget: `notches` of 120 (positive towards the start), in a phase.
void feedWheel(QWidget* target, int notches, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(target, &wheel);
}

void feedDrag(QWidget* target, int dy)
{
    const QPoint from(target->width() / 2, target->height() / 2);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), from.y() + dy), target->mapToGlobal(QPointF(from.x(), from.y() + dy)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), from.y() + dy));
}

class NeedsYouFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        feed.resize(400, 600);
        feed.setAttribute(Qt::WA_DontShowOnScreen);
        auto* tail = new QScrollArea;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        for (int i = 0; i < 40; ++i)
            column->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
        tail->setWidget(body);
        tail->setWidgetResizable(true);
        tailScroll = tail;
        feed.setTail(tail, tail);
        feed.show();
    }
    void setItems(int count)
    {
        made = 0;
        feed.setItems(feedTestItems(count), [this](const AttentionItem& item, const QString& position) -> QWidget* {
            ++made;
            auto* card = new QLabel(item.title + QLatin1Char(' ') + position);
            card->setObjectName(item.id);
            return card;
        });
    }
    QWidget* viewport() const { return feed.scrollArea()->viewport(); }

    NeedsYouFeed feed;
    QScrollArea* tailScroll = nullptr;
    int made = 0;
};

TEST_F(NeedsYouFeedTest, PagesByKeyWheelAndDragButNeverByMomentum)
{
    setItems(5);
    EXPECT_EQ(feed.pageCount(), 6);
    EXPECT_EQ(feed.currentPage(), 0);
    QTest::keyClick(&feed, Qt::Key_PageDown);
    EXPECT_EQ(feed.currentPage(), 1);
    QTest::keyClick(&feed, Qt::Key_PageUp);
    QTest::keyClick(&feed, Qt::Key_PageUp);
    EXPECT_EQ(feed.currentPage(), 0) << "no page before the first";

    feedWheel(viewport(), -1);
    EXPECT_EQ(feed.currentPage(), 1);
    feedWheel(viewport(), -3, Qt::ScrollMomentum);
    EXPECT_EQ(feed.currentPage(), 1) << "momentum alone never turns a page";
    feedWheel(viewport(), 1);
    EXPECT_EQ(feed.currentPage(), 0);

    feedDrag(viewport(), -120);
    EXPECT_EQ(feed.currentPage(), 1);
    feedDrag(viewport(), -20);
    EXPECT_EQ(feed.currentPage(), 1) << "a short drag snaps back";
    feedDrag(viewport(), 120);
    EXPECT_EQ(feed.currentPage(), 0);
}

TEST_F(NeedsYouFeedTest, NearEndRunsWithinTheLastThreeCards)
{
    QSignalSpy nearEnd(&feed, &NeedsYouFeed::nearEnd);
    setItems(2);
    EXPECT_EQ(nearEnd.count(), 1) << "with two items the first card is already near the end";

    setItems(8);
    nearEnd.clear();
    for (int page = 1; page <= 6; ++page)
        feed.setCurrentPage(page, false);
    EXPECT_EQ(nearEnd.count(), 2) << "pages 5 and 6 of eight cards";
}

TEST_F(NeedsYouFeedTest, CardsStayWhileTheirItemAndPlaceDoAndThePageIsKept)
{
    setItems(3);
    QWidget* first = feed.cardAt(0);
    feed.setCurrentPage(2, false);
    setItems(3);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(feed.cardAt(0), first);
    EXPECT_EQ(feed.currentPage(), 2);

    setItems(4); // every position text changes: "1 of 4"
    EXPECT_EQ(made, 4);
    EXPECT_EQ(feed.currentPage(), 2);
    setItems(1);
    EXPECT_EQ(feed.currentPage(), 1) << "clamped to the last page";
}

// Hundreds of open items make only the cards around the current page; turning pages makes the
// next ones where they belong and lets the far ones go, and a new item at the head remakes only
// the cards in reach.
TEST_F(NeedsYouFeedTest, ALongFeedMakesOnlyTheCardsWithinReachOfThePage)
{
    constexpr int reach = NeedsYouFeed::kCardReach;
    setItems(500);
    EXPECT_EQ(feed.pageCount(), 501);
    EXPECT_EQ(made, reach + 1);
    EXPECT_EQ(feed.madeCardCount(), reach + 1);
    ASSERT_NE(feed.cardAt(0), nullptr);
    EXPECT_EQ(feed.cardAt(reach + 1), nullptr);

    for (int page = 1; page <= 10; ++page)
        QTest::keyClick(&feed, Qt::Key_PageDown);
    EXPECT_EQ(feed.currentPage(), 10);
    EXPECT_EQ(feed.madeCardCount(), 2 * reach + 1);
    EXPECT_EQ(feed.cardAt(0), nullptr);
    QWidget* shown = feed.cardAt(10);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), QStringLiteral("f10"));
    EXPECT_EQ(qobject_cast<QLabel*>(shown)->text(), QStringLiteral("Item 10 11 of 500"));
    EXPECT_EQ(shown->geometry(), QRect(QPoint(0, 10 * viewport()->height()), viewport()->size()));

    // A new item ahead of them all: every place changes, only the cards in reach are made again.
    QList<AttentionItem> more = feedTestItems(500);
    more.prepend(*AttentionItem::tryParse(Json{{"id", "new"}, {"source", "approval"}, {"kind", "decide"}, {"title", "New"}}));
    made = 0;
    feed.setItems(more, [this](const AttentionItem& item, const QString& position) -> QWidget* {
        ++made;
        auto* card = new QLabel(item.title + QLatin1Char(' ') + position);
        card->setObjectName(item.id);
        return card;
    });
    EXPECT_EQ(made, 2 * reach + 1);
    EXPECT_EQ(feed.currentPage(), 10);
    EXPECT_EQ(feed.cardAt(10)->objectName(), QStringLiteral("f9"));
    EXPECT_EQ(qobject_cast<QLabel*>(feed.cardAt(10))->text(), QStringLiteral("Item 9 11 of 501"));
}

TEST_F(NeedsYouFeedTest, PullingTheLastPageDownPastItsTopGoesBackToTheLastCard)
{
    setItems(3);
    feed.setCurrentPage(3, false);
    QWidget* tailView = tailScroll->viewport();
    tailScroll->verticalScrollBar()->setValue(200);
    feedWheel(tailView, 1);
    EXPECT_EQ(feed.currentPage(), 3) << "it scrolls its own rows first";
    tailScroll->verticalScrollBar()->setValue(0);
    feedWheel(tailView, 2, Qt::ScrollMomentum);
    EXPECT_EQ(feed.currentPage(), 3) << "momentum is not a pull";
    feedWheel(tailView, 1);
    EXPECT_EQ(feed.currentPage(), 2);

    feed.setCurrentPage(3, false);
    feedDrag(tailView, 80);
    EXPECT_EQ(feed.currentPage(), 2) << "a drag down at its top pulls back too";

    setItems(0);
    ASSERT_EQ(feed.currentPage(), 0);
    feedWheel(tailView, 2);
    EXPECT_EQ(feed.currentPage(), 0) << "nothing to go back to";
}

TEST(OverscrollMeterTest, APullPastAnEndCountsOnceAndAScrollStartsAgain)
{
    QScrollArea scroll;
    auto* body = new QWidget;
    body->setFixedHeight(1000);
    scroll.setWidget(body);
    scroll.resize(300, 300);
    scroll.setAttribute(Qt::WA_DontShowOnScreen);
    scroll.show();
    OverscrollMeter meter(&scroll, 60);
    QSignalSpy end(&meter, &OverscrollMeter::pulledPastEnd);
    QSignalSpy start(&meter, &OverscrollMeter::pulledPastStart);

    feedWheel(scroll.viewport(), -1); // 40: scrolls, counts nothing
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    feedWheel(scroll.viewport(), -1);
    EXPECT_EQ(end.count(), 0);
    feedWheel(scroll.viewport(), -1, Qt::ScrollMomentum);
    EXPECT_EQ(end.count(), 0);
    feedWheel(scroll.viewport(), -1);
    EXPECT_EQ(end.count(), 1);
    EXPECT_EQ(meter.sum(), 0);

    feedWheel(scroll.viewport(), -1, Qt::ScrollBegin);
    feedWheel(scroll.viewport(), -1);
    feedWheel(scroll.viewport(), 0, Qt::ScrollEnd);
    feedWheel(scroll.viewport(), -1);
    EXPECT_EQ(end.count(), 1) << "the end of a scroll starts the sum again";

    scroll.verticalScrollBar()->setValue(0);
    feedWheel(scroll.viewport(), 2);
    EXPECT_EQ(start.count(), 1);
}

} // namespace
} // namespace tolvik
