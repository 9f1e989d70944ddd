#pragma once

#include <optional>

namespace tolvik {

// The room the window buttons take in the top-left corner of a window
// without a title bar; 0 in full screen.
inline constexpr double kWindowCornerWidth = 76;
// Rows under the buttons are indented until they start this far from the left edge.
inline constexpr double kWindowCornerClearX = 78;

struct CornerClearance
{
    bool atWindowTop = false; // the row touches the top edge and the window has buttons
    double clearance = 0;     // the indent given to the row
    bool operator==(const CornerClearance&) const = default;
};

// A row whose top-left corner sits at (x, y) in window coordinates, with the
// current corner width: only a row at the top edge (|y| < 0.5) that starts
// left of the buttons' edge is indented, enough to reach 78.
CornerClearance measureCornerClearance(double x, double y, double cornerWidth);

// The first estimate for a row in a window column whose left edge is
// `columnLeft`: columns start at the window's top, so the row is taken to be there.
CornerClearance estimateCornerClearance(double columnLeft, double columnInset, double cornerWidth);

} // namespace tolvik
