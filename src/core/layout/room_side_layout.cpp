#include "core/layout/room_side_layout.h"

#include "core/layout/pane_width.h"

namespace tolvik {

RoomSidePlan planRoomSide(const RoomSideInputs& in)
{
    RoomSidePlan plan;
    plan.roomWidth = in.areaWidth;
    const bool hasItem = in.hasItem && !in.usesSheet;
    const bool fits = in.areaWidth >= in.paneWidth + kRoomSideDirectoryRoomMin;
    if (in.roomSelected && !in.usesSheet && !in.inRail && !in.hiddenHere)
        plan.directoryShown = in.directoryFlag || fits;
    plan.linkedColumnAvailable = in.roomSelected && !in.usesSheet && !in.inRail;
    plan.usesSlot = hasItem || plan.directoryShown;
    if (!plan.usesSlot)
        return plan;
    const double preferred = in.scheduleDocked ? kDockedSchedulePanelWidth : in.paneWidth;
    const ThreadSplit split = threadSplit(in.areaWidth, preferred, in.windowWidth, plan.directoryShown);
    plan.roomShown = split.split;
    plan.roomWidth = split.split ? split.roomWidth : in.areaWidth;
    plan.sideWidth = split.sideWidth;
    plan.headerOutside = plan.roomShown && plan.directoryShown && !hasItem;
    plan.resizable = plan.roomShown && !in.scheduleDocked;
    return plan;
}

bool dockedScheduleFits(double areaWidth, double windowWidth)
{
    return threadSplit(areaWidth, kDockedSchedulePanelWidth, windowWidth).split;
}

} // namespace tolvik
