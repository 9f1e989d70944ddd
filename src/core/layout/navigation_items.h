#pragma once

#include <QString>

#include <vector>

namespace tolvik {

struct NavLabels;

// The glyph of a section; one per feature wherever the section appears.
enum class NavGlyph { dashboard, goals, tasks, calendar, chats, library, community, wallet, settings, feedback };

// One feature section as the navigation controls show it.
struct NavigationItem
{
    NavGlyph icon = NavGlyph::dashboard;
    QString label;
    QString feature; // the navigation state's key, its badge key and its gate
    QString route;
    bool operator==(const NavigationItem&) const = default;
};

// The desktop rail's sections in order, labelled from the pack; callers drop
// the ones whose feature is not visible.
std::vector<NavigationItem> railNavigationItems(const NavLabels& labels);

NavigationItem dashboardNavItem();
NavigationItem goalsNavItem();
NavigationItem calendarNavItem();
NavigationItem libraryNavItem(const NavLabels& labels);

// A badge count as the rail shows it: the number, "99+" above the cap, empty at 0.
QString railBadgeText(int count, int max = 99);

// The tasks row opens the remembered tasks location from outside the tasks
// area, "/tasks" itself from inside it; other rows open their route.
QString railTargetRoute(const NavigationItem& item, const QString& currentPath, const QString& tasksReturnLocation);

// Whether a location is the section's own (its route or below it), where the
// phone form shows the section's list; an empty location is taken as its own.
bool isSectionLocation(const QString& feature, const QString& location);

// The feedback dialog's page identifier: feature "/" sub-feature ("null" when absent).
QString feedbackPageId(const QString& feature, const QString* subFeature);

} // namespace tolvik
