#include "core/layout/pane_width.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chats/chats_screen.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "utils/json/json.h"
#include "widgets/layout/four_panel_layout.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/layout/window_buttons.h"
#include "widgets/layout/window_column.h"
#include "widgets/layout/window_corner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

// A window's state with navigation and pane widths in memory only.
class ShellLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowCornerWidth::instance().resetForTesting();
        root = std::make_unique<StateContainer>();
        state = std::make_unique<StateContainer>(
            *root, std::vector<ProviderOverride>{
                       navigationProvider.overrideWith(
                           [](StateContainer&) { return std::make_unique<NavigationNotifier>(ActiveFeatureStore{}); }),
                       paneWidthProvider.overrideWith(
                           [](StateContainer&) { return std::make_unique<PaneWidthNotifier>(nullptr); })});
        env.state = state.get();
    }
    void TearDown() override { WindowCornerWidth::instance().resetForTesting(); }

    std::unique_ptr<FourPanelLayout> makeLayout(int width, QString title = QStringLiteral("Home"))
    {
        FourPanelLayoutConfig config;
        config.title = std::move(title);
        config.content = new QLabel(QStringLiteral("content"));
        auto layout = std::make_unique<FourPanelLayout>(config, env);
        layout->resize(width, 700);
        layout->show();
        QApplication::processEvents();
        return layout;
    }

    test::FakeClock clock;
    std::unique_ptr<StateContainer> root;
    std::unique_ptr<StateContainer> state;
    PrimaryRailEnv env;
};

TEST_F(ShellLayoutTest, PhoneBelow768DesktopFrom768)
{
    auto phone = makeLayout(767);
    EXPECT_TRUE(phone->isPhoneLayout());
    EXPECT_FALSE(phone->rail()->isVisible());
    EXPECT_EQ(phone->contentColumn()->geometry().left(), 0);

    auto desktop = makeLayout(768);
    EXPECT_FALSE(desktop->isPhoneLayout());
    EXPECT_TRUE(desktop->rail()->isVisible());
    EXPECT_EQ(desktop->rail()->width(), 48);
}

TEST_F(ShellLayoutTest, SidebarSlidesAndTheContentEdgeFollowsTheSettingAtOnce)
{
    state->read(navigationProvider).setActiveFeature("documents");
    auto layout = makeLayout(1100);
    clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
    EXPECT_EQ(layout->sidebarColumn()->width(), 280);
    EXPECT_EQ(layout->contentColumn()->left(), 48 + 280);
    EXPECT_EQ(layout->contentColumn()->x(), 48 + 280);
    EXPECT_EQ(layout->sidebarToggle()->toolTip(), "Hide Sidebar");

    layout->sidebarToggle()->activate();
    EXPECT_EQ(layout->contentColumn()->left(), 48); // published at once
    EXPECT_GT(layout->contentColumn()->x(), 48);    // still sliding
    EXPECT_EQ(layout->sidebarToggle()->toolTip(), "Show Sidebar");
    clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
    EXPECT_EQ(layout->contentColumn()->x(), 48);
    EXPECT_FALSE(layout->sidebarColumn()->isVisible());

    // Tasks has no sidebar and no toggle.
    state->read(navigationProvider).setActiveFeature("tasks");
    EXPECT_FALSE(layout->sidebarToggle()->isVisible());
}

TEST_F(ShellLayoutTest, ChatRailGivesWayToNarrowContent)
{
    state->read(navigationProvider).setActiveFeature("documents");
    auto layout = makeLayout(1100);
    layout->setChatRail(new QLabel("rail"));
    layout->setChatRailSummoned(true);
    EXPECT_TRUE(layout->contentNarrow()); // 1100 - 48 - 280 - 420 < 360
    EXPECT_FALSE(layout->chatRailShown());
    EXPECT_TRUE(layout->assistantButtonShown());

    state->read(navigationProvider).setActiveFeature("tasks");
    EXPECT_FALSE(layout->contentNarrow());
    EXPECT_TRUE(layout->chatRailShown());
    EXPECT_EQ(layout->chatRailColumn()->geometry(), QRect(1100 - 420, 0, 420, 700));
    EXPECT_EQ(layout->chatRailColumn()->left(), 1100 - 420);
}

TEST_F(ShellLayoutTest, HeaderRowsUnderTheWindowButtonsAreIndented)
{
    test::FakeWindowManager manager;
    trackWindowCorner(manager);
    EXPECT_EQ(WindowCornerWidth::instance().value(), 76);

    QWidget window;
    window.resize(800, 400);
    WindowManager::attach(&window, &manager);
    auto* atLeft = new WindowCornerClearance(new QWidget, 0, &window);
    atLeft->setGeometry(0, 0, 300, 48);
    auto* afterRail = new WindowCornerClearance(new QWidget, 0, &window);
    afterRail->setGeometry(48, 0, 300, 48);
    auto* lower = new WindowCornerClearance(new QWidget, 0, &window);
    lower->setGeometry(0, 60, 300, 48);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(atLeft->clearance(), 78);
    EXPECT_EQ(afterRail->clearance(), 30);
    EXPECT_EQ(afterRail->row()->x(), 30);
    EXPECT_EQ(lower->clearance(), 0);
    EXPECT_FALSE(lower->atWindowTop());

    // The empty band drags the window; a double click maximises, then restores.
    QTest::mousePress(afterRail, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(manager.drags, 1);
    QTest::mouseDClick(afterRail, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(manager.maximized);
    QTest::mouseDClick(afterRail, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(manager.maximized);
    QTest::mousePress(lower, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(manager.drags, 1); // not at the top: inert

    manager.setFullScreen(true);
    QApplication::processEvents();
    EXPECT_EQ(atLeft->clearance(), 0);
    QTest::mousePress(atLeft, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(manager.drags, 1);
    manager.setFullScreen(false);
    QApplication::processEvents();
    EXPECT_EQ(atLeft->clearance(), 78);
}

TEST_F(ShellLayoutTest, OwnWindowButtonsShowOutsideFullScreen)
{
    test::FakeWindowManager manager;
    auto layout = makeLayout(1000);
    WindowManager::attach(layout.get(), &manager);
    EXPECT_FALSE(layout->windowButtons()->isVisible()); // not tracking yet: no corner
    trackWindowCorner(manager);
    EXPECT_TRUE(layout->windowButtons()->isVisible());
    EXPECT_EQ(layout->windowButtons()->width(), 76);
    QTest::mouseClick(layout->windowButtons(), Qt::LeftButton, {}, layout->windowButtons()->buttonRect(2).center());
    EXPECT_TRUE(manager.maximized);
    manager.setFullScreen(true);
    EXPECT_FALSE(layout->windowButtons()->isVisible());
}

TEST_F(ShellLayoutTest, RowsInAColumnAreEstimatedBeforeLayout)
{
    WindowCornerWidth::instance().setValue(76);
    WindowColumn column(48);
    auto* clearance = new WindowCornerClearance(new QWidget, 16, &column);
    EXPECT_TRUE(clearance->measured());
    EXPECT_EQ(clearance->clearance(), 14);

    QWidget loose;
    auto* unmeasured = new WindowCornerClearance(new QWidget, 0, &loose);
    EXPECT_FALSE(unmeasured->measured());
}

TEST_F(ShellLayoutTest, ResizeHandleKeysAndDragStoreClampedWidths)
{
    auto& widths = state->read(paneWidthProvider);
    QWidget window;
    window.resize(1000, 600);
    auto* handle = new PaneWidthResizeHandle(PaneWidth::sidebar(), widths, &window);
    auto* sideHandle = new PaneWidthResizeHandle(PaneWidth::sidePanel(), widths, &window);
    sideHandle->move(500, 0);
    window.show();

    QTest::keyClick(handle, Qt::Key_End);
    EXPECT_EQ(widths.state().sidebarStored.dump(), R"({"mobile":480})");
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 400); // capped at 0.4 W
    QTest::keyClick(handle, Qt::Key_Home);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 240);
    QTest::keyClick(handle, Qt::Key_Right); // a left pane widens to the right
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 264);

    // Dragging a right pane's handle 30 points left widens it by 30, live, then saves.
    QTest::mousePress(sideHandle, Qt::LeftButton, {}, QPoint(4, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(-26, 10), sideHandle->mapToGlobal(QPointF(-26, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sideHandle, &move);
    EXPECT_EQ(widths.state().sidePanelDrag, 450.0);
    EXPECT_EQ(sideHandle->tintOpacity(), 0.4);
    QTest::mouseRelease(sideHandle, Qt::LeftButton, {}, QPoint(-26, 10));
    EXPECT_EQ(widths.state().sidePanelDrag, std::nullopt);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidePanel(), 1000), 450);
}

TEST_F(ShellLayoutTest, PanelHeaderRowsAndCaption)
{
    QWidget window;
    window.resize(639, 300);
    auto* caption = new PanelCaption("3 open", &window);
    EXPECT_FALSE(caption->shown());
    EXPECT_EQ(caption->sizeHint(), QSize(0, 0));
    window.resize(640, 300);
    EXPECT_TRUE(caption->shown());

    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* custom = new QLabel("custom");
    PanelHeader header({.title = "Ignored", .actions = {a, b}, .customRow = custom});
    EXPECT_EQ(header.findChild<QLabel*>("panelHeaderTitle"), nullptr);
    EXPECT_EQ(custom->parentWidget()->parentWidget(), &header);
    EXPECT_EQ(header.height(), 48);
}

TEST_F(ShellLayoutTest, ChatsScreenTitleCloseAndFeatureCorrection)
{
    QString path = "/chats";
    env.currentPath = [&path] { return path; };
    ChatsScreen empty({}, env);
    EXPECT_EQ(empty.title(), "Chats");
    EXPECT_EQ(empty.findChild<QWidget*>("closeChatButton"), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, "chats");

    state->read(navigationProvider).setActiveFeature("tasks");
    int cleared = 0;
    ChatsScreen open({QString("r1"), "Design review", nullptr, [&cleared] { ++cleared; }}, env);
    EXPECT_EQ(open.title(), "Design review");
    path = "/tasks"; // moved on within the frame
    QApplication::processEvents();
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, "tasks");
    auto* close = open.findChild<PanelCloseButton*>("closeChatButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Close Chat");
    close->activate();
    EXPECT_EQ(cleared, 1);
}

} // namespace
} // namespace tolvik
