#pragma once

#include <optional>

namespace tolvik {

// What a hosting page knows when it lays out its linked column.
struct LinkedColumnLayoutFacts
{
    bool enabled = true;          // the page offers linked work at all
    bool offerWhenNarrow = false; // offered when not roomy, and as a sheet below desktop width
    bool desktop = true;          // the viewport is at least 768 wide
    double availableWidth = 0;    // the page's own width
    double preferredWidth = 420;  // the side-pane width without the half-window cap
    double columnWidth = 420;     // the same, capped
    std::optional<bool> visible;  // the user's choice; unset: the width decides
    bool hasItem = false;
    bool hasOpened = false;       // a view the page lays over its list
    bool showsAccess = false;     // the page's access target is the shared one
    bool hasAccessTarget = false;
    // The least width the page's header works in: stopped at a covering column it would be
    // narrower, so it runs across the page and the column starts under it.
    double headerRoom = 0;
};

struct LinkedColumnLayout
{
    bool roomy = false;
    bool sheetMode = false;
    bool available = false;
    bool open = false;
    bool inlineColumn = false;
    bool accessShown = false; // the access view takes the column
    bool covers = false;      // the column runs to the top; the header stops at it
    bool offersAccess = false;
    double inset = 0;         // the width published for the main layout
    double primaryWidth = 0;
    double headerWidth = 0;

    bool operator==(const LinkedColumnLayout&) const = default;
};

// The page has room for the column beside its primary view.
inline constexpr double kLinkedColumnPrimaryRoom = 600;

LinkedColumnLayout linkedColumnLayout(const LinkedColumnLayoutFacts& facts);

} // namespace tolvik
