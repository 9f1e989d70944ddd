#include "widgets/calls/call_side_panel.h"

#include "widgets/calls/call_controls.h"
#include "widgets/panels/sheet_grab_handle.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

namespace tolvik {
namespace call_side_panel_test {

// The stage behind the panel: counts the presses that reach it.
class PretendStage : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(CallSidePanel, TheCloseButtonNamesThePanelAndTheChatHasNone)
{
    struct Case
    {
        const char* title;
        bool header;
        const char* close;
    };
    const Case cases[] = {{"People", true, "Close people"}, {"Transcript", true, "Close transcript"},
                          {"Chat", false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CallSidePanel panel(QString::fromLatin1(c.title), new QWidget, c.header);
        EXPECT_EQ(panel.accessibleName(), QString::fromLatin1(c.title));
        if (!c.close) {
            EXPECT_EQ(panel.closeButton(), nullptr);
            continue;
        }
        ASSERT_NE(panel.closeButton(), nullptr);
        EXPECT_EQ(panel.closeButton()->label(), QString::fromLatin1(c.close));
        int closes = 0;
        QObject::connect(&panel, &CallSidePanel::closeRequested, [&closes] { ++closes; });
        panel.resize(360, 600);
        panel.show();
        QTest::mouseClick(panel.closeButton(), Qt::LeftButton, {}, panel.closeButton()->rect().center());
        EXPECT_EQ(closes, 1);
    }
}

TEST(CallSidePanel, ActionsStandBeforeTheCloseButtonEachFollowedBy12Points)
{
    CallSidePanel panel(QStringLiteral("People"), new QWidget);
    auto* invite = new QWidget;
    invite->setFixedSize(32, 32);
    auto* mute = new QWidget;
    mute->setFixedSize(32, 32);
    panel.setActions({invite, mute});
    panel.resize(360, 600);
    EXPECT_EQ(mute->geometry().right() + 1 + CallSidePanel::kActionGap, panel.closeButton()->geometry().left());
    EXPECT_EQ(invite->geometry().right() + 1 + CallSidePanel::kActionGap, mute->geometry().left());
    EXPECT_EQ(panel.content()->y(), CallSidePanel::kHeaderHeight);
}

TEST(CallSidePanel, OnANarrowWindowTheSheetTakesAtMost70PercentAtTheBottom)
{
    EXPECT_EQ(CallSidePanel::sheetGeometry(QRect(0, 0, 400, 800)), QRect(0, 240, 400, 560));
    EXPECT_EQ(CallSidePanel::sheetGeometry(QRect(10, 20, 400, 100)), QRect(10, 50, 400, 70));

    CallSidePanel panel(QStringLiteral("People"), new QWidget);
    panel.setCovering(true);
    panel.resize(400, 560);
    ASSERT_TRUE(panel.grabHandle()->isVisibleTo(&panel));
    // The handle comes first, then the header and the body.
    EXPECT_EQ(panel.content()->y(), panel.grabHandle()->height() + CallSidePanel::kHeaderHeight);
    panel.setCovering(false);
    EXPECT_FALSE(panel.grabHandle()->isVisibleTo(&panel));
    EXPECT_EQ(panel.content()->y(), CallSidePanel::kHeaderHeight);
}

TEST(CallSidePanel, PressesInsideThePanelNeverReachTheStage)
{
    PretendStage stage;
    stage.resize(800, 600);
    auto* body = new QWidget;
    auto* panel = new CallSidePanel(QStringLiteral("People"), body, true, &stage);
    panel->setGeometry(440, 0, 360, 600);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    QTest::mouseClick(&stage, Qt::LeftButton, {}, QPoint(100, 300));
    ASSERT_EQ(stage.presses, 1);
    // On the body, on the header and over the frame itself.
    QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseDClick(panel, Qt::LeftButton, {}, QPoint(40, 300));
    EXPECT_EQ(stage.presses, 1);
}

} // namespace call_side_panel_test
} // namespace tolvik
