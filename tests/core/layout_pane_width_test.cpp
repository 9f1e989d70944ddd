#include "core/layout/breakpoints.h"
#include "core/layout/main_columns.h"
#include "core/layout/pane_width.h"
#include "core/layout/window_corner_math.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

TEST(LayoutBreakpoints, PhoneBelow768DesktopFrom768)
{
    EXPECT_EQ(mainLayoutFor(767), MainLayoutForm::phone);
    EXPECT_EQ(mainLayoutFor(768), MainLayoutForm::desktop);
    EXPECT_FALSE(isDesktopWidth(767.9));
    EXPECT_EQ(paneSlotFor(1024), QStringLiteral("desktop"));
    EXPECT_EQ(paneSlotFor(1023.5), QStringLiteral("mobile"));
    EXPECT_FALSE(showsPanelCaption(639));
    EXPECT_TRUE(showsPanelCaption(640));
}

TEST(LayoutPaneWidth, DefaultsWithNothingStoredAreCappedByShare)
{
    const PaneWidth& side = PaneWidth::sidePanel();
    const PaneWidth& bar = PaneWidth::sidebar();
    struct Case { const PaneWidth* pane; double window; double expected; };
    const Case cases[] = {
        {&side, 1000, 420}, {&side, 800, 400}, // cap 400 wins
        {&bar, 1279, 280},  {&bar, 1280, 320}, {&bar, 1536, 360},
        {&bar, 600, 240},   // 0.4 x 600
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.pane->widthFor(std::nullopt, c.window), c.expected) << c.window;
}

TEST(LayoutPaneWidth, StoredWidthsAreClampedRoundedAndCapped)
{
    const PaneWidth& side = PaneWidth::sidePanel();
    EXPECT_DOUBLE_EQ(side.widthFor(900, 1600), 720);
    EXPECT_DOUBLE_EQ(side.widthFor(100, 1600), 320);
    EXPECT_DOUBLE_EQ(side.clamp(333.5, 1600), 334);
    EXPECT_DOUBLE_EQ(side.clamp(333.4, 1600), 333);
    // Not finite: the default, neither clamped nor rounded.
    EXPECT_DOUBLE_EQ(side.clamp(std::numeric_limits<double>::infinity(), 1600), 420);
    EXPECT_DOUBLE_EQ(side.clamp(std::numeric_limits<double>::quiet_NaN(), 1600), 420);
    EXPECT_DOUBLE_EQ(PaneWidth::sidebar().widthFor(480, 1000), 400); // End stores 480, shows the cap
    EXPECT_EQ(side.grow(), -1);
    EXPECT_EQ(PaneWidth::sidebar().grow(), 1);
    EXPECT_EQ(side.label(), QStringLiteral("Resize side panel"));
}

TEST(LayoutPaneWidth, SlotsByWindowClassKeepOtherKeys)
{
    const PaneWidth& side = PaneWidth::sidePanel();
    const Json stored = Json::parse(R"({"desktop": 500, "mobile": "wide", "other": true})");
    EXPECT_EQ(side.storedSlot(stored, 1024), 500.0);
    EXPECT_EQ(side.storedSlot(stored, 1023), std::nullopt); // not a number: nothing stored
    EXPECT_EQ(side.storedSlot(Json::array(), 1200), std::nullopt);

    const Json written = side.withSlot(stored, 900, 334);
    EXPECT_EQ(written.dump(), R"({"desktop":500,"mobile":334,"other":true})");
    EXPECT_EQ(side.withSlot(Json(), 1200, 400).dump(), R"({"desktop":400})");
}

TEST(LayoutPaneWidth, ThreadSplit)
{
    EXPECT_EQ(threadSplit(700, 300, 1400), (ThreadSplit{700, 700, false}));
    EXPECT_EQ(threadSplit(700, 300, 1400, true), (ThreadSplit{380, 320, true}));
    EXPECT_EQ(threadSplit(1250, 700, 1300), (ThreadSplit{600, 650, true}));
    EXPECT_EQ(threadSplit(760, 300, 1400), (ThreadSplit{440, 320, true})); // exactly 440 + P splits
}

TEST(LayoutMainColumns, NarrowContentDecidesTheChatRail)
{
    MainColumnsInput tasks{.windowWidth = 1000, .activeFeature = "tasks", .sidebarVisible = true,
                           .sidebarWidth = 280, .sidePanelWidth = 420, .railSummoned = true};
    EXPECT_EQ(effectiveSidebarWidth(tasks), 0); // tasks has no sidebar
    EXPECT_FALSE(isContentNarrow(tasks));       // 1000 - 48 - 420 = 532
    EXPECT_TRUE(chatRailOnScreen(tasks));

    MainColumnsInput docs{.windowWidth = 1100, .activeFeature = "documents", .sidebarVisible = true,
                          .sidebarWidth = 320, .sidePanelWidth = 420, .railSummoned = true};
    EXPECT_TRUE(isContentNarrow(docs)); // 312
    EXPECT_FALSE(chatRailOnScreen(docs));
    docs.sidebarVisible = false;
    EXPECT_FALSE(isContentNarrow(docs));
    EXPECT_TRUE(chatRailOnScreen(docs));

    MainColumnsInput chats{.windowWidth = 800, .activeFeature = "chats", .sidebarVisible = true,
                           .sidebarWidth = 320, .sidePanelWidth = 400, .railSummoned = true};
    EXPECT_FALSE(isContentNarrow(chats));
    EXPECT_FALSE(chatRailOnScreen(chats));
    EXPECT_TRUE(assistantOpensAsPage(chats)); // the hot key does not exempt chats

    for (const char* f : {"more_apps", "dashboard", "tasks", "community"})
        EXPECT_FALSE(featureHasSecondarySidebar(f)) << f;
    EXPECT_TRUE(featureHasSecondarySidebar("Dashboard"));
    EXPECT_TRUE(featureHasSecondarySidebar("settings"));
}

TEST(LayoutWindowCorner, RowsUnderTheButtonsAreIndentedTo78)
{
    struct Case { double x, y, corner; CornerClearance expected; };
    const Case cases[] = {
        {0, 0, 76, {true, 78}},
        {48, 0, 76, {true, 30}},
        {76, 0, 76, {true, 0}},
        {100, 0, 76, {true, 0}},
        {0, 0.4, 76, {true, 78}},
        {0, 0.5, 76, {false, 0}}, // lower in the window: neither indented nor draggable
        {0, 0, 0, {false, 0}},    // full screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(measureCornerClearance(c.x, c.y, c.corner), c.expected) << c.x << "," << c.y << "," << c.corner;

    EXPECT_EQ(estimateCornerClearance(48, 16, 76), (CornerClearance{true, 14}));
    EXPECT_EQ(estimateCornerClearance(0, 0, 0), (CornerClearance{false, 0}));
}

} // namespace
} // namespace tolvik

#include "core/layout/navigation_items.h"
#include "core/theme/built_in_theme_packs.h"

namespace tolvik {
namespace {

TEST(LayoutNavigationItems, RailItemsTakeThePackLabels)
{
    const GameOfLifeThemePack pack;
    QStringList labels;
    for (const NavigationItem& item : railNavigationItems(pack.navLabels()))
        labels << item.label;
    EXPECT_EQ(labels, (QStringList{"Mission Control", "Goals", "Quests", "Calendar", "Comms", "Codex", "Guild",
                                   "Coin Purse"}));
    EXPECT_EQ(dashboardNavItem().label, "Dashboard");
}

TEST(LayoutNavigationItems, BadgeTextAndTargets)
{
    EXPECT_EQ(railBadgeText(0), "");
    EXPECT_EQ(railBadgeText(99), "99");
    EXPECT_EQ(railBadgeText(100), "99+");
    EXPECT_EQ(railBadgeText(150), "99+");

    const NavigationItem tasks{NavGlyph::tasks, "Tasks", "tasks", "/tasks"};
    EXPECT_EQ(railTargetRoute(tasks, "/chats", "/tasks/board/b1"), "/tasks/board/b1");
    EXPECT_EQ(railTargetRoute(tasks, "/tasks/t-9", "/tasks/board/b1"), "/tasks");
    EXPECT_EQ(railTargetRoute(calendarNavItem(), "/chats", "/tasks/x"), "/calendar");

    const QString explore = "explore";
    EXPECT_EQ(feedbackPageId("dashboard", &explore), "dashboard/explore");
    EXPECT_EQ(feedbackPageId("tasks", nullptr), "tasks/null");
}

} // namespace
} // namespace tolvik
