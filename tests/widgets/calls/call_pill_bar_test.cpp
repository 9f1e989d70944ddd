#include "widgets/calls/pill/call_pill_bar.h"

#include "widgets/calls/call_controls.h"
#include "widgets/ui/motion/motion_mark.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace call_pill_bar_test {

struct PillBarRig
{
    int taps = 0;
    int ends = 0;
    CallControlButton* end = nullptr;
    CallPillBar* bar = nullptr;
    QWidget window;

    PillBarRig(QString title, QStringList facts, bool tappable, int width)
    {
        end = new CallControlButton(0xE138, CallControlTone::end, QStringLiteral("End call"), 40, 20);
        QObject::connect(end, &AppInteraction::tapped, [this] { ++ends; });
        bar = new CallPillBar(new PulseDot(Qt::green, true), std::move(title), std::move(facts), {end}, tappable,
                              &window);
        QObject::connect(bar, &CallPillBar::tapped, [this] { ++taps; });
        window.resize(width + 40, 120);
        bar->setGeometry(20, 20, width, bar->sizeHint().height());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(CallPillBar, ATapOutsideTheButtonsRunsTheCallbackAndAButtonOnlyItself)
{
    PillBarRig rig(QStringLiteral("Design review"), {QStringLiteral("04:12"), QStringLiteral("3 participants")}, true,
                   360);
    EXPECT_EQ(rig.bar->shownTitle(), QStringLiteral("Design review"));
    QTest::mouseClick(rig.bar->shell(), Qt::LeftButton, {}, QPoint(40, rig.bar->height() / 2));
    EXPECT_EQ(rig.taps, 1);
    QTest::mouseClick(rig.end, Qt::LeftButton, {}, rig.end->rect().center());
    EXPECT_EQ(rig.ends, 1);
    EXPECT_EQ(rig.taps, 1);
    EXPECT_EQ(rig.bar->shell()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(CallPillBar, LongTextsAreCutAndTheButtonsKeepTheirSize)
{
    const QString title = QStringLiteral("A very long call title that cannot possibly fit into this narrow pill");
    PillBarRig rig(title, {QStringLiteral("01:02:03"), QStringLiteral("12 participants")}, false, 200);
    EXPECT_NE(rig.bar->shownTitle(), title);
    EXPECT_TRUE(rig.bar->shownTitle().endsWith(QChar(0x2026)));
    EXPECT_EQ(rig.end->size(), QSize(40, 40));
    // Without a callback there is no tap response.
    EXPECT_FALSE(rig.bar->shell()->tappable());
    EXPECT_EQ(rig.bar->shell()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(rig.bar->shell(), Qt::LeftButton, {}, QPoint(40, rig.bar->height() / 2));
    EXPECT_EQ(rig.taps, 0);
}

TEST(CallPillBar, NoFactsLeavesTheSecondLineEmpty)
{
    PillBarRig rig(QStringLiteral("Standup"), {}, true, 300);
    EXPECT_TRUE(rig.bar->shownFacts().isEmpty());
    EXPECT_EQ(rig.bar->shownTitle(), QStringLiteral("Standup"));
}

} // namespace call_pill_bar_test
} // namespace tolvik
