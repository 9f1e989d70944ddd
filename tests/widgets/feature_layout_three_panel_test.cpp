#include "widgets/feature_layout/three_panel_layout.h"

#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/feature_layout/panel_header_row.h"
#include "widgets/menus/rail_select.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/show_list_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace tolvik {
namespace {

class ThreePanelLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1100, 700);
        navigator = new QListWidget();
        navigator->setObjectName(QStringLiteral("navigator"));
        for (int i = 0; i < 200; ++i)
            navigator->addItem(QStringLiteral("Item %1").arg(i));
        surface = new QLabel(QStringLiteral("surface"));
        emptyState = new QLabel(QStringLiteral("Nothing selected"));
    }

    void TearDown() override { window.reset(); }

    ThreePanelConfig config(QWidget* detail = nullptr)
    {
        ThreePanelConfig c;
        c.title = QStringLiteral("Tasks");
        c.navigator = navigator;
        c.surface = surface;
        c.emptyState = emptyState;
        c.detail = detail;
        c.filtersPanel = [] {
            auto* panel = new QLabel(QStringLiteral("filters"));
            panel->setObjectName(QStringLiteral("filters-panel"));
            return panel;
        };
        c.filtersSheetTitle = QStringLiteral("Task filters");
        c.onFiltersOpenChanged = [this](bool open) { filtersCalls.push_back(open); };
        c.onListCollapsedChanged = [this](bool collapsed) { collapsedCalls.push_back(collapsed); };
        c.listWidth = 280;
        return c;
    }

    ThreePanelLayout* mount(ThreePanelConfig c, int width)
    {
        window->resize(width, 700);
        layout = new ThreePanelLayout(std::move(c), window.get());
        layout->setGeometry(0, 0, width, 700);
        overlays = new OverlayHost(window.get());
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        return layout;
    }

    void resizeWindow(int width)
    {
        window->resize(width, 700);
        layout->setGeometry(0, 0, width, 700);
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    QListWidget* navigator = nullptr;
    QWidget* surface = nullptr;
    QWidget* emptyState = nullptr;
    ThreePanelLayout* layout = nullptr;
    OverlayHost* overlays = nullptr;
    std::vector<bool> filtersCalls;
    std::vector<bool> collapsedCalls;
};

TEST_F(ThreePanelLayoutTest, NarrowDeselectBringsBackTheSameListWithItsScrollPosition)
{
    mount(config(), 500);
    EXPECT_TRUE(layout->listColumn()->isVisible());
    EXPECT_FALSE(layout->detailColumn()->isVisible());
    navigator->verticalScrollBar()->setValue(120);

    auto* detail = new QLabel(QStringLiteral("Task 7"));
    layout->setConfig(config(detail));
    settle();
    EXPECT_FALSE(layout->listColumn()->isVisible());
    EXPECT_TRUE(layout->detailColumn()->isVisible());
    EXPECT_TRUE(detail->isVisible());

    layout->setConfig(config(nullptr));
    settle();
    EXPECT_TRUE(layout->listColumn()->isVisible());
    EXPECT_FALSE(layout->detailColumn()->isVisible());
    EXPECT_EQ(layout->listColumn()->findChild<QListWidget*>(QStringLiteral("navigator")), navigator);
    EXPECT_TRUE(navigator->isVisible());
    EXPECT_EQ(navigator->verticalScrollBar()->value(), 120);
}

// Window width, surface mode, detail present, list collapsed -> list, detail visible.
TEST_F(ThreePanelLayoutTest, VisibilityTable)
{
    struct Row
    {
        int width;
        bool surface;
        bool detail;
        bool collapsed;
        bool list;
        bool detailShown;
    };
    const Row rows[] = {
        {1100, false, false, false, true, true}, {1100, false, false, true, true, true},
        {1100, false, true, false, true, true},  {1100, false, true, true, false, true},
        {1100, true, true, true, true, false},   {1100, true, false, false, true, false},
        {500, false, false, false, true, false}, {500, false, true, true, false, true},
        {500, true, false, false, true, false},  {500, true, true, false, false, false},
    };
    mount(config(), 1100);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " surface " << row.surface << " detail " << row.detail
                                        << " collapsed " << row.collapsed);
        resizeWindow(row.width);
        ThreePanelConfig c = config(row.detail ? new QLabel(QStringLiteral("detail")) : nullptr);
        c.showSurface = row.surface;
        c.listCollapsed = row.collapsed;
        layout->setConfig(std::move(c));
        settle();
        EXPECT_EQ(layout->listColumn()->isVisible(), row.list);
        EXPECT_EQ(layout->detailColumn()->isVisible(), row.detailShown);
        if (row.list && row.detailShown) {
            EXPECT_EQ(layout->listColumn()->width(), 280);
        }
        if (row.list && !row.detailShown) {
            EXPECT_EQ(layout->listColumn()->width(), row.width);
        }
    }
}

TEST_F(ThreePanelLayoutTest, CollapsedListOffersShowListAndHideListOnlyWithAnOpenItem)
{
    mount(config(), 1100);
    EXPECT_TRUE(layout->hideListButton()->isHidden());

    auto* pane = new QWidget();
    auto* show = new ShowListButton(pane);
    ThreePanelConfig open = config(pane);
    layout->setConfig(open);
    settle();
    EXPECT_TRUE(layout->hideListButton()->isVisible());
    EXPECT_TRUE(show->isHidden());
    layout->hideListButton()->activate();
    ASSERT_EQ(collapsedCalls, std::vector<bool>{true});

    ThreePanelConfig collapsed = config(pane);
    collapsed.listCollapsed = true;
    layout->setConfig(collapsed);
    settle();
    EXPECT_FALSE(layout->listColumn()->isVisible());
    EXPECT_EQ(layout->detailColumn()->width(), 1100);
    EXPECT_TRUE(show->isVisible());
    show->activate();
    EXPECT_EQ(collapsedCalls, (std::vector<bool>{true, false}));

    // Collapsed without an item: the list stays and nothing offers it back.
    ThreePanelConfig none = config(nullptr);
    none.listCollapsed = true;
    layout->setConfig(none);
    settle();
    EXPECT_TRUE(layout->listColumn()->isVisible());
    EXPECT_FALSE(ShowListScope::of(emptyState));

    // Surface mode never offers "Hide the list".
    ThreePanelConfig surfaceMode = config(new QLabel());
    surfaceMode.showSurface = true;
    layout->setConfig(surfaceMode);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(layout->hideListButton()->isHidden());
    // The button survives being withdrawn and comes back.
    layout->setConfig(config(new QLabel()));
    settle();
    EXPECT_TRUE(layout->hideListButton()->isVisible());
    EXPECT_TRUE(layout->filtersToggle()->isVisible());
}

TEST_F(ThreePanelLayoutTest, DraggingTheListEdgeAsksForANewWidth)
{
    std::vector<double> widths;
    ThreePanelConfig c = config(new QLabel(QStringLiteral("detail")));
    c.onListWidthChanged = [&widths](double width) { widths.push_back(width); };
    mount(c, 1100);
    QWidget* handle = layout->resizeHandle();
    ASSERT_TRUE(handle->isVisible());
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(43, 100), handle->mapToGlobal(QPointF(43, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(43, 100));
    ASSERT_FALSE(widths.empty());
    EXPECT_EQ(widths.back(), 320);
    // On a narrow window the list fills the row and has no handle.
    resizeWindow(500);
    EXPECT_FALSE(handle->isVisible());
}

TEST_F(ThreePanelLayoutTest, EscapeClosesTheDesktopRailAfterTheCallerSawIt)
{
    ThreePanelConfig c = config();
    c.filtersOpen = true;
    int callerSaw = 0;
    c.onKeyEvent = [&callerSaw](QKeyEvent*) {
        ++callerSaw;
        return false;
    };
    mount(c, 1100);
    ASSERT_NE(layout->rail(), nullptr);
    EXPECT_NE(layout->rail()->findChild<QLabel*>(QStringLiteral("filters-panel")), nullptr);

    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(layout, &repeat);
    EXPECT_TRUE(filtersCalls.empty());
    EXPECT_FALSE(repeat.isAccepted());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(layout, &escape);
    EXPECT_EQ(callerSaw, 2);
    EXPECT_EQ(filtersCalls, std::vector<bool>{false});
    EXPECT_TRUE(escape.isAccepted());

    // Keys from a focused child travel up to the layout.
    filtersCalls.clear();
    navigator->setFocus();
    QTest::keyClick(navigator, Qt::Key_Escape);
    EXPECT_EQ(filtersCalls, std::vector<bool>{false});
}

TEST_F(ThreePanelLayoutTest, EscapeOnANarrowWindowIsLeftToTheSheet)
{
    ThreePanelConfig c = config();
    c.filtersOpen = false;
    mount(c, 500);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    ThreePanelConfig open = config();
    open.filtersOpen = true;
    open.onFiltersOpenChanged = {};
    layout->setConfig(open);
    QApplication::sendEvent(layout, &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_EQ(layout->rail(), nullptr);
}

TEST_F(ThreePanelLayoutTest, NarrowFiltersOpenOneSheetAndWideningPopsIt)
{
    ThreePanelConfig c = config();
    c.filtersOpen = true;
    mount(c, 500);
    ASSERT_TRUE(layout->sheetOpen());
    // However often the caller rebuilds, one sheet.
    for (int i = 0; i < 3; ++i) {
        ThreePanelConfig again = config();
        again.filtersOpen = true;
        layout->setConfig(again);
        settle();
    }
    EXPECT_EQ(PanelRoute::openRoutes(window.get()).size(), 1);
    PanelRoute* route = layout->sheetRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->options().title, QStringLiteral("Task filters"));
    EXPECT_NE(route->findChild<QLabel*>(QStringLiteral("filters-panel")), nullptr);
    EXPECT_TRUE(filtersCalls.empty());

    resizeWindow(1100);
    EXPECT_FALSE(layout->sheetOpen());
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
    EXPECT_EQ(filtersCalls, std::vector<bool>{false});
}

TEST_F(ThreePanelLayoutTest, CallerClosingTheFiltersPopsTheSheetAndDismissingItAsksToClose)
{
    ThreePanelConfig c = config();
    c.filtersOpen = true;
    mount(c, 500);
    ASSERT_TRUE(layout->sheetOpen());
    layout->setConfig(config());
    settle();
    EXPECT_FALSE(layout->sheetOpen());
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
    EXPECT_TRUE(filtersCalls.empty());

    layout->setConfig(c);
    settle();
    ASSERT_TRUE(layout->sheetOpen());
    layout->sheetRoute()->requestDismiss();
    settle();
    EXPECT_FALSE(layout->sheetOpen());
    EXPECT_EQ(filtersCalls, std::vector<bool>{false});
}

TEST_F(ThreePanelLayoutTest, SurfaceModeOutsideClickClosesTheRailOnRelease)
{
    ThreePanelConfig c = config();
    c.filtersOpen = true;
    c.showSurface = true;
    c.surfaceOwnsHeader = true;
    mount(c, 1100);
    ASSERT_NE(layout->rail(), nullptr);
    EXPECT_FALSE(layout->header()->isVisible());
    EXPECT_EQ(layout->rail()->y(), 48);

    // Inside the rail: nothing.
    QTest::mouseClick(layout->rail(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_TRUE(filtersCalls.empty());
    // On the surface outside it: closes.
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, 100));
    settle();
    EXPECT_TRUE(filtersCalls.empty());
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(20, 100));
    settle();
    EXPECT_EQ(filtersCalls, std::vector<bool>{false});
}

TEST_F(ThreePanelLayoutTest, NavigatorModeOutsideClickNeverClosesTheRail)
{
    ThreePanelConfig c = config(new QLabel(QStringLiteral("detail")));
    c.filtersOpen = true;
    mount(c, 1100);
    ASSERT_NE(layout->rail(), nullptr);
    QTest::mouseClick(layout->detailColumn(), Qt::LeftButton, {}, QPoint(50, 50));
    settle();
    EXPECT_TRUE(filtersCalls.empty());
    // The toggle asks for the opposite.
    layout->filtersToggle()->button()->activate();
    EXPECT_EQ(filtersCalls, std::vector<bool>{false});
}

} // namespace
} // namespace tolvik
