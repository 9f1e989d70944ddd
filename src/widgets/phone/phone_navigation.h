#pragma once

#include "core/theme/theme_pack.h"
#include "widgets/rail/running_clock_dot.h"

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One section as the phone navigation shows it.
struct PhoneNavItem
{
    char32_t icon = 0;
    QString label;
    QString featureId;
    QString route;

    bool operator==(const PhoneNavItem&) const = default;
};

// What phone navigation reads of the window's navigation state, feature gates
// and badge counts, and how it navigates. The shell's navigation state fills
// it in; tests and screenshots give plain values.
struct PhoneNavigation
{
    QString activeFeature;
    NavLabels labels;
    // None: every feature is visible. An id naming no feature counts as visible.
    std::function<bool(const QString& featureId)> isVisible;
    std::function<bool(const QString& featureId)> isAlpha;
    QMap<QString, int> badgeCounts; // a missing id counts 0
    // What the running-clock dot of an item reads.
    bool gamificationAvailable = false;
    int runningClocks = 0;
    // Sets the active feature (and its default sub-feature) and goes to the route.
    std::function<void(const PhoneNavItem& item)> navigateToItem;
    // Opens the feedback dialog with the given source.
    std::function<void(const QString& source)> openFeedback;

    bool visible(const QString& featureId) const { return !isVisible || isVisible(featureId); }
    bool alpha(const QString& featureId) const { return isAlpha && isAlpha(featureId); }
    int badge(const QString& featureId) const { return badgeCounts.value(featureId, 0); }
    RunningClockFacts clockFacts(const QString& featureId) const
    {
        return {featureId, badge(featureId), gamificationAvailable, runningClocks};
    }
};

// Tasks and chats, at the bar's left.
QList<PhoneNavItem> phoneLeftNavItems(const NavLabels& labels);
// Calendar, dashboard, goals, library: the first visible one gets the bar's slot.
QList<PhoneNavItem> phoneSlotPriority(const NavLabels& labels);
// Community and wallet, always in the sheet.
QList<PhoneNavItem> mobileOverflowNavItems(const NavLabels& labels);
// Settings, the sheet's extra group.
QList<PhoneNavItem> mobileMoreExtras();

struct PhoneNavSlots
{
    std::optional<PhoneNavItem> slot;
    QList<PhoneNavItem> overflow; // the remaining visible slot items
};
PhoneNavSlots phoneNavSlots(const PhoneNavigation& navigation);
// The sheet's first group: the remaining slot items, then community and wallet, visible ones only.
QList<PhoneNavItem> phoneOverflowItems(const PhoneNavigation& navigation);
// The "more" tab's badge: the sum over the visible overflow items.
int phoneMoreBadgeCount(const PhoneNavigation& navigation);

// "" below 1, the count up to 99, "99+" from 100.
QString phoneCountText(int count);

struct WorkspaceTeamInfo
{
    QString id;
    QString name;
    QString avatarUrl;
    QString assistantName; // the team's assistant on its own server
    QString serverAddress; // empty: no server of its own
};

struct WorkspaceRoomInfo
{
    std::optional<QString> teamId;
    int unreadCount = 0;
};

// What the workspace switcher reads and how it switches.
struct PhoneWorkspaces
{
    QString activeWorkspace = QStringLiteral("personal"); // a team id or "personal"
    QList<WorkspaceTeamInfo> teams;                       // empty while loading
    std::optional<QString> personalTeamId;
    QList<WorkspaceRoomInfo> rooms;
    std::function<void(const QString& workspace)> switchWorkspace;
    std::function<void()> onWorkspaceChanged;
    // A loaded avatar picture; none while missing or when it failed to load.
    std::function<std::optional<QPixmap>(const QString& url)> avatarImage;
};

struct WorkspaceRowData
{
    QString workspace; // "personal" or the team id
    char32_t icon = 0;
    QString title;
    std::optional<QString> subtitle;
    QString avatarUrl;
    std::optional<QString> initial;
    bool selected = false;
    int unreadCount = 0;

    bool operator==(const WorkspaceRowData&) const = default;
};

// The personal space first, then every other team in list order.
QList<WorkspaceRowData> workspaceRows(const PhoneWorkspaces& workspaces);

} // namespace tolvik
