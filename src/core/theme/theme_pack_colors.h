#pragma once

#include <QColor>

namespace tolvik {

// One palette of a theme pack at one brightness. Screens read roles, never
// literal colours.
struct ThemePackColors
{
    QColor systemBackground;         // window and page ground
    QColor popover;                  // popovers, menus, cards; base of the glass fill
    QColor surfaceHighest;           // raised opaque fills (secondary buttons, chips, banners)
    QColor primarySidebarBackground; // the navigation rail; raised glass fill
    QColor label;
    QColor secondaryLabel;
    QColor tertiaryLabel;
    QColor systemFill;               // neutral fill of small controls
    QColor placeholderText;
    QColor separator;                // dividers, outlines, pane borders
    QColor mePrimary;                // the application's primary accent
    QColor meSecondary;
    QColor meTertiary;
    QColor workPrimary;
    QColor workSecondary;
    QColor workTertiary;
    QColor communityPrimary;
    QColor communitySecondary;
    QColor communityTertiary;
    QColor destructive;
    QColor warning;
    QColor success;
    QColor accentPurple;             // agent activity
    QColor accentAmber;              // stars and commendations
    QColor accentGray;               // neutral notices
    QColor accentPink;               // likes and engagement
    QColor accentCyan;               // time tracking marks
    QColor modalBackground;          // dialogs, sheets, floating panels
    QColor surfaceRaised;            // raised bars on a surface
    QColor surfaceDetail;            // the content column behind detail pages
    QColor surfacePanel;             // panel headers and side panels
    QColor selectedFill;             // the selected row of a list

    bool operator==(const ThemePackColors&) const = default;
};

} // namespace tolvik
