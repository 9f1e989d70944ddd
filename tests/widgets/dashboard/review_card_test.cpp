#include "widgets/dashboard/review_card.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace tolvik {
namespace {

void reviewCardWheel(ReviewCard& card, int dx, quint64 at)
{
    QWheelEvent event(QPointF(20, 20), card.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(dx, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setTimestamp(at);
    QCoreApplication::sendEvent(&card, &event);
}

TEST(ReviewCardTest, SwipesWheelsAndKeysAskToKeepOrDeleteOnlyPastTheThreshold)
{
    ReviewCard card;
    card.bind(ReviewCardView{false, QStringLiteral("3:07 PM"), QStringLiteral("Title"), {}, {}});
    card.resize(480, card.heightForWidth(480));
    card.show();
    QSignalSpy kept(&card, &ReviewCard::keepRequested);
    QSignalSpy deleted(&card, &ReviewCard::deleteRequested);
    QSignalSpy tapped(&card, &ReviewCard::tapped);

    card.swipeBy(ReviewCard::kSwipeThreshold - 1);
    EXPECT_EQ(kept.size(), 0) << "short of the threshold: it springs back";
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseMove(&card, QPoint(300 + ReviewCard::kSwipeThreshold + 20, 22));
    EXPECT_GT(card.swipeOffset(), 0);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(300 + ReviewCard::kSwipeThreshold + 20, 22));
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(tapped.size(), 0) << "a drag is no tap";
    EXPECT_EQ(card.swipeOffset(), 0);

    reviewCardWheel(card, -120, 1000);
    EXPECT_EQ(deleted.size(), 0) << "one notch is not enough";
    reviewCardWheel(card, -120, 1100);
    EXPECT_EQ(deleted.size(), 1) << "two close notches are";
    reviewCardWheel(card, -120, 3000);
    EXPECT_EQ(deleted.size(), 1) << "a notch long after starts again";

    QTest::keyClick(&card, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(&card, Qt::Key_Delete);
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(kept.size(), 2);
    EXPECT_EQ(deleted.size(), 2);
    EXPECT_EQ(tapped.size(), 1);
}

} // namespace
} // namespace tolvik
