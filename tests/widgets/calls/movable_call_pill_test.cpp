#include "widgets/calls/pill/movable_call_pill.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace movable_call_pill_test {

// A host window that remembers the anchor the pill reports, as the call overlay does.
struct PillHost
{
    test::FakeClock clock;
    QWidget window;
    MovableCallPill* pill = nullptr;
    QList<PillAnchor> reported;

    PillHost(int width, int height, QSize pillSize, QMargins safeArea = QMargins(10, 20, 10, 30))
    {
        window.resize(width, height);
        auto* content = new QWidget;
        content->setFixedSize(pillSize);
        pill = new MovableCallPill(content, &window);
        pill->setSafeArea(safeArea);
        QObject::connect(pill, &MovableCallPill::anchorChanged, [this](PillAnchor anchor) {
            reported.append(anchor);
            pill->setAnchor(anchor);
        });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Presses on the pill, moves by `by` in steps and releases.
    void drag(QPoint by)
    {
        const QPoint start = pill->rect().center();
        QTest::mousePress(pill, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(pill, start + by * step / 4 - (pill->pos() - pressedAt));
        QTest::mouseRelease(pill, Qt::LeftButton, {}, start + by - (pill->pos() - pressedAt));
    }

    QPoint pressedAt;
};

TEST(MovableCallPill, RestsOnTheWindowsDefaultAnchorInsideTheSafeArea)
{
    PillHost wide(1000, 700, QSize(300, 56));
    EXPECT_EQ(wide.pill->effectiveAnchor(), PillAnchor::bottomRight);
    EXPECT_EQ(wide.pill->geometry(), QRect(1000 - 10 - 300, 700 - 30 - 56, 300, 56));

    PillHost narrow(600, 700, QSize(300, 56));
    EXPECT_EQ(narrow.pill->effectiveAnchor(), PillAnchor::topCenter);
    EXPECT_EQ(narrow.pill->geometry(), QRect(10 + (580 - 300) / 2, 20, 300, 56));
    // Remembered at the bottom left, a narrow window shows it at the middle left.
    narrow.pill->setAnchor(PillAnchor::bottomLeft);
    narrow.clock.advanceMs(MovableCallPill::kGlideMs + 20);
    EXPECT_EQ(narrow.pill->effectiveAnchor(), PillAnchor::middleLeft);
    EXPECT_EQ(narrow.pill->pos(), QPoint(10, 20 + (650 - 56) / 2));
    EXPECT_EQ(narrow.pill->anchor(), PillAnchor::bottomLeft);
}

TEST(MovableCallPill, ADragFollowsThePointerInsideTheAreaAndGlidesToWhereItWasDropped)
{
    PillHost host(1000, 700, QSize(300, 56));
    host.pressedAt = host.pill->pos();
    // Far beyond the left and top edges: flush with the safe area, then the top-left anchor.
    host.drag(QPoint(-2000, -2000));
    ASSERT_EQ(host.reported, QList<PillAnchor>{PillAnchor::topLeft});
    EXPECT_FALSE(host.pill->dragging());
    EXPECT_TRUE(host.pill->gliding());
    host.clock.advanceMs(MovableCallPill::kGlideMs + 20);
    EXPECT_FALSE(host.pill->gliding());
    EXPECT_EQ(host.pill->pos(), QPoint(10, 20));

    // Into the middle cell, right of the half: middle right, one report for the drag.
    host.pressedAt = host.pill->pos();
    host.drag(QPoint(400, 300));
    EXPECT_EQ(host.reported, (QList<PillAnchor>{PillAnchor::topLeft, PillAnchor::middleRight}));
    host.clock.advanceMs(MovableCallPill::kGlideMs + 20);
    EXPECT_EQ(host.pill->pos(), QPoint(1000 - 10 - 300, 20 + (650 - 56) / 2));
}

TEST(MovableCallPill, APressWithoutMovingIsNoDragAndAFullWidthPillStaysAtZero)
{
    PillHost host(600, 700, QSize(900, 56), QMargins());
    // Never wider than the area.
    EXPECT_EQ(host.pill->width(), 600);
    QTest::mouseClick(host.pill, Qt::LeftButton, {}, host.pill->rect().center());
    EXPECT_TRUE(host.reported.isEmpty());
    host.pressedAt = host.pill->pos();
    host.drag(QPoint(250, 500));
    EXPECT_EQ(host.pill->x(), 0);
    ASSERT_EQ(host.reported.size(), 1);
    EXPECT_EQ(host.reported.first(), PillAnchor::bottomCenter);
}

} // namespace movable_call_pill_test
} // namespace tolvik
