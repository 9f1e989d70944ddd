#pragma once

namespace tolvik {

// What decides how a room and its side panel share the room area.
struct RoomSideInputs
{
    bool roomSelected = false;
    bool usesSheet = false;
    bool inRail = false;
    bool directoryFlag = false;  // the threads directory was opened
    bool hiddenHere = false;     // the user closed the side column of this room
    bool hasItem = false;        // a thread, meeting, transcript, notepad, linked item or schedule panel
    bool scheduleDocked = false; // the schedule panel is docked (it takes 420, unresizable)
    double paneWidth = 420;      // the side pane width in effect (stored, dragged or default)
    double areaWidth = 0;        // the room area
    double windowWidth = 0;
};

struct RoomSidePlan
{
    bool directoryShown = false;
    bool linkedColumnAvailable = false; // the header offers the side-column toggle
    bool usesSlot = false;              // false: the room alone, nothing beside it
    bool roomShown = true;              // false: the panel covers the room
    double roomWidth = 0;
    double sideWidth = 0;
    bool headerOutside = false; // the header spans the room and the directory
    bool resizable = false;

    bool operator==(const RoomSidePlan&) const = default;
};

inline constexpr double kRoomSideDirectoryRoomMin = 600;
inline constexpr double kDockedSchedulePanelWidth = 420;

// Whether the schedule panel docked beside the room leaves the room its width; where it does
// not, the panel opens over the room instead of taking its place.
bool dockedScheduleFits(double areaWidth, double windowWidth);

// The directory shows beside a selected room when it was opened or the area
// fits the pane and 600 more, never on sheets, in the rail or when hidden for
// the room. An item covers the room below 440 + the pane width unless the
// directory shows; otherwise the side takes the pane width, at most half the window.
RoomSidePlan planRoomSide(const RoomSideInputs& in);

} // namespace tolvik
