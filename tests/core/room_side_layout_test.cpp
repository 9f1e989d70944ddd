#include "core/layout/room_side_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvik {
namespace {

RoomSideInputs roomSideAt(double area, double window = 1600)
{
    RoomSideInputs in;
    in.roomSelected = true;
    in.areaWidth = area;
    in.windowWidth = window;
    return in;
}

TEST(RoomSideLayoutTest, TheDirectoryShowsBesideTheRoomFromThePaneWidthAndSixHundred)
{
    struct Case
    {
        const char* name;
        double area;
        bool opened;
        bool shown;
    };
    for (const Case& c : {Case{"fits exactly", 1020, false, true}, Case{"one short", 1019, false, false},
                          Case{"one short but opened", 1019, true, true}}) {
        SCOPED_TRACE(c.name);
        RoomSideInputs in = roomSideAt(c.area);
        in.directoryFlag = c.opened;
        const RoomSidePlan plan = planRoomSide(in);
        EXPECT_EQ(plan.directoryShown, c.shown);
        EXPECT_EQ(plan.usesSlot, c.shown);
        // With no item the header spans the room and the directory.
        EXPECT_EQ(plan.headerOutside, c.shown);
        if (c.shown) {
            EXPECT_TRUE(plan.roomShown);
            EXPECT_EQ(plan.sideWidth, 420);
            EXPECT_EQ(plan.roomWidth, c.area - 420);
        }
    }
}

TEST(RoomSideLayoutTest, TheDirectoryNeverShowsOnSheetsInTheRailWithoutARoomOrWhenHiddenForTheRoom)
{
    for (int blocker = 0; blocker < 4; ++blocker) {
        SCOPED_TRACE(blocker);
        RoomSideInputs in = roomSideAt(2000);
        in.directoryFlag = true;
        in.hasItem = true;
        if (blocker == 0)
            in.usesSheet = true;
        if (blocker == 1)
            in.inRail = true;
        if (blocker == 2)
            in.roomSelected = false;
        if (blocker == 3)
            in.hiddenHere = true;
        const RoomSidePlan plan = planRoomSide(in);
        EXPECT_FALSE(plan.directoryShown);
        // On sheets no item shows either; elsewhere the item still does.
        EXPECT_EQ(plan.usesSlot, blocker != 0);
        EXPECT_EQ(plan.linkedColumnAvailable, blocker == 3);
    }
}

TEST(RoomSideLayoutTest, AThreadCoversTheRoomBelowFourHundredFortyPlusThePane)
{
    RoomSideInputs in = roomSideAt(859);
    in.hasItem = true;
    RoomSidePlan plan = planRoomSide(in);
    EXPECT_FALSE(plan.roomShown);
    EXPECT_EQ(plan.sideWidth, 859);
    EXPECT_FALSE(plan.resizable);

    in.areaWidth = 860;
    plan = planRoomSide(in);
    EXPECT_TRUE(plan.roomShown);
    EXPECT_EQ(plan.sideWidth, 420);
    EXPECT_EQ(plan.roomWidth, 440);
    EXPECT_TRUE(plan.resizable);
    EXPECT_FALSE(plan.headerOutside);

    // Half the window when that is less.
    in.windowWidth = 800;
    EXPECT_EQ(planRoomSide(in).sideWidth, 400);

    // The directory beside keeps the room shown at any width.
    in = roomSideAt(700);
    in.hasItem = true;
    in.directoryFlag = true;
    plan = planRoomSide(in);
    EXPECT_TRUE(plan.roomShown);
    EXPECT_FALSE(plan.headerOutside);
}

TEST(RoomSideLayoutTest, ADockedSchedulePanelTakesFourHundredTwentyAndCannotBeResized)
{
    RoomSideInputs in = roomSideAt(1400);
    in.hasItem = true;
    in.scheduleDocked = true;
    in.paneWidth = 700;
    const RoomSidePlan plan = planRoomSide(in);
    EXPECT_EQ(plan.sideWidth, 420);
    EXPECT_FALSE(plan.resizable);

    in.scheduleDocked = false;
    EXPECT_EQ(planRoomSide(in).sideWidth, 700);
    in.paneWidth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(planRoomSide(in).sideWidth, 420);
}

// The docked schedule panel needs its 420 beside the room's 440.
TEST(RoomSideLayout, TheDockedSchedulePanelFitsOnlyBesideTheRoomsWidth)
{
    const struct
    {
        double area;
        double window;
        bool fits;
    } cases[] = {{860, 1440, true}, {859, 1440, false}, {736, 1100, false}, {1200, 1440, true}};
    for (const auto& c : cases)
        EXPECT_EQ(dockedScheduleFits(c.area, c.window), c.fits) << c.area << " in " << c.window;
}

} // namespace
} // namespace tolvik
