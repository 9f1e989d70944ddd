#include "core/layout/navigation_items.h"

#include "core/theme/theme_pack.h"

#include <QUrl>

namespace tolvik {

std::vector<NavigationItem> railNavigationItems(const NavLabels& labels)
{
    return {
        {NavGlyph::dashboard, labels.dashboard.plural, QStringLiteral("dashboard"), QStringLiteral("/home")},
        goalsNavItem(),
        {NavGlyph::tasks, labels.tasks.plural, QStringLiteral("tasks"), QStringLiteral("/tasks")},
        calendarNavItem(),
        {NavGlyph::chats, labels.chats.plural, QStringLiteral("chats"), QStringLiteral("/chats")},
        libraryNavItem(labels),
        {NavGlyph::community, labels.community.plural, QStringLiteral("community"), QStringLiteral("/team")},
        {NavGlyph::wallet, labels.wallet.plural, QStringLiteral("wallet"), QStringLiteral("/wallet")},
    };
}

NavigationItem dashboardNavItem()
{
    return {NavGlyph::dashboard, QStringLiteral("Dashboard"), QStringLiteral("dashboard"), QStringLiteral("/home")};
}

NavigationItem goalsNavItem()
{
    return {NavGlyph::goals, QStringLiteral("Goals"), QStringLiteral("goals"), QStringLiteral("/goals")};
}

NavigationItem calendarNavItem()
{
    return {NavGlyph::calendar, QStringLiteral("Calendar"), QStringLiteral("calendar"), QStringLiteral("/calendar")};
}

NavigationItem libraryNavItem(const NavLabels& labels)
{
    return {NavGlyph::library, labels.library.plural, QStringLiteral("documents"), QStringLiteral("/documents")};
}

QString railBadgeText(int count, int max)
{
    if (count <= 0)
        return {};
    return count > max ? QString::number(max) + QLatin1Char('+') : QString::number(count);
}

QString railTargetRoute(const NavigationItem& item, const QString& currentPath, const QString& tasksReturnLocation)
{
    if (item.feature == QLatin1String("tasks") && !currentPath.startsWith(QLatin1String("/tasks")))
        return tasksReturnLocation.isEmpty() ? item.route : tasksReturnLocation;
    return item.route;
}

bool isSectionLocation(const QString& feature, const QString& location)
{
    const QString path = QUrl(location).path();
    if (path.isEmpty())
        return true;
    for (const NavigationItem& item : railNavigationItems(NavLabels{}))
        if (item.feature == feature)
            return path == item.route || path.startsWith(item.route + QLatin1Char('/'));
    return false;
}

QString feedbackPageId(const QString& feature, const QString* subFeature)
{
    return feature + QLatin1Char('/') + (subFeature ? *subFeature : QStringLiteral("null"));
}

} // namespace tolvik
