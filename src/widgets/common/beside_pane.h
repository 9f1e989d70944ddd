#pragma once

namespace tolvik {

// Named on the window's frame (FourPanelLayout): a bool, whether a pane opened beside the content
// now (the chat rail with a page or a thread) would show. What opens something beside asks it
// through hasRightHandPane (widgets/library/right_hand_pane.h); at 1100 points the library's
// sidebar leaves the rail no room, and a page opened there would open out of sight.
inline constexpr const char* kBesidePaneShows = "tolvikBesidePaneShows";

} // namespace tolvik
