#include "screens/chat/after_next_paint.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tolvik::test {
namespace {

// Counts the paints it has had when the work runs, so a run inside a paint shows.
class PaintCounting : public QWidget
{
public:
    int paints = 0;
    bool painting = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        painting = true;
        ++paints;
        painting = false;
    }
};

TEST(AfterNextPaintTest, ShownWidgetRunsOnTheTurnAfterItsPaintAndOnlyOnce)
{
    PaintCounting widget;
    widget.resize(120, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();

    int runs = 0;
    int paintsSeen = -1;
    bool insidePaint = false;
    runAfterNextPaint(&widget, [&] {
        ++runs;
        paintsSeen = widget.paints;
        insidePaint = widget.painting;
    }, 5000);
    const int paintsBefore = widget.paints;
    QApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before any paint";

    widget.repaint();
    EXPECT_EQ(runs, 0) << "ran inside the paint";
    ASSERT_TRUE(pumpUntil([&] { return runs == 1; }, 1000)) << "the paint did not let it run";
    EXPECT_EQ(paintsSeen, paintsBefore + 1);
    EXPECT_FALSE(insidePaint);

    widget.repaint();
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);
}

TEST(AfterNextPaintTest, AWidgetThatNeverPaintsRunsAtTheCapAndAGoneOneNever)
{
    QWidget hidden;
    int runs = 0;
    QElapsedTimer since;
    since.start();
    runAfterNextPaint(&hidden, [&] { ++runs; }, 60);
    QTest::qWait(20);
    EXPECT_EQ(runs, 0) << "ran before the cap";
    ASSERT_TRUE(pumpUntil([&] { return runs == 1; }, 2000));
    EXPECT_GE(since.elapsed(), 50); // a coarse timer may fire a little early

    int goneRuns = 0;
    auto gone = std::make_unique<QWidget>();
    runAfterNextPaint(gone.get(), [&] { ++goneRuns; }, 30);
    gone.reset();
    QTest::qWait(80);
    EXPECT_EQ(goneRuns, 0) << "ran for a widget that is gone";

    // No widget: nothing is kept to run.
    runAfterNextPaint(nullptr, [&] { ++goneRuns; }, 10);
    QTest::qWait(30);
    EXPECT_EQ(goneRuns, 0);
}

} // namespace
} // namespace tolvik::test
