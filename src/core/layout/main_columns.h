#pragma once

#include <QString>

namespace tolvik {

// The strip the primary rail takes at the window's left edge.
inline constexpr double kRailStripWidth = 48;
// The least width the content column keeps before the chat rail gives way.
inline constexpr double kContentMinWidth = 360;

// Every feature but these four shows a feature sidebar.
bool featureHasSecondarySidebar(const QString& feature);

// What decides the desktop columns of the main window.
struct MainColumnsInput
{
    double windowWidth = 0;
    QString activeFeature;
    bool sidebarVisible = true;
    double sidebarWidth = 0;   // capped sidebar width S
    double sidePanelWidth = 0; // R: capped side panel, or half the window in theater mode
    bool railSummoned = false;
};

// The sidebar width the content gives room to (S'): 0 without a sidebar or
// while it is hidden.
double effectiveSidebarWidth(const MainColumnsInput& in);
// Whether a side panel would leave the content under 360 points; never in "chats".
bool isContentNarrow(const MainColumnsInput& in);
// The chat rail shows outside "chats", when summoned, unless the content is narrow.
bool chatRailOnScreen(const MainColumnsInput& in);
// The assistant opens as a full page rather than in the rail: the narrow
// test without the "chats" exemption (used by the activation hot key).
bool assistantOpensAsPage(const MainColumnsInput& in);

} // namespace tolvik
