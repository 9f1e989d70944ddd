#include "widgets/phone/phone_navigation.h"

#include "core/chat/room_personal_view.h"
#include "core/layout/navigation_items.h"

namespace tolvik {
namespace {

constexpr char32_t kPhoneNavTasksGlyph = 0xE16A;
constexpr char32_t kPhoneNavChatsGlyph = 0xE117;
constexpr char32_t kPhoneNavCalendarGlyph = 0xE063;
constexpr char32_t kPhoneNavDashboardGlyph = 0xE1C1;
constexpr char32_t kPhoneNavGoalsGlyph = 0xE180;
constexpr char32_t kPhoneNavLibraryGlyph = 0xE100;
constexpr char32_t kPhoneNavCommunityGlyph = 0xE1A4;
constexpr char32_t kPhoneNavWalletGlyph = 0xE204;
constexpr char32_t kPhoneNavSettingsGlyph = 0xE154;
constexpr char32_t kPhoneNavPersonalGlyph = 0xE19F;

QString phoneNavLabel(const QString& plural, const QString& fallback)
{
    return plural.isEmpty() ? fallback : plural;
}

} // namespace

QList<PhoneNavItem> phoneLeftNavItems(const NavLabels& labels)
{
    return {
        {kPhoneNavTasksGlyph, phoneNavLabel(labels.tasks.plural, QStringLiteral("Tasks")), QStringLiteral("tasks"),
         QStringLiteral("/tasks")},
        {kPhoneNavChatsGlyph, phoneNavLabel(labels.chats.plural, QStringLiteral("Chats")), QStringLiteral("chats"),
         QStringLiteral("/chats")},
    };
}

QList<PhoneNavItem> phoneSlotPriority(const NavLabels& labels)
{
    return {
        {kPhoneNavCalendarGlyph, QStringLiteral("Calendar"), QStringLiteral("calendar"), QStringLiteral("/calendar")},
        // The rail's address: the router has no "/dashboard".
        {kPhoneNavDashboardGlyph, phoneNavLabel(labels.dashboard.plural, QStringLiteral("Dashboard")),
         QStringLiteral("dashboard"), dashboardNavItem().route},
        {kPhoneNavGoalsGlyph, QStringLiteral("Goals"), QStringLiteral("goals"), QStringLiteral("/goals")},
        {kPhoneNavLibraryGlyph, phoneNavLabel(labels.library.plural, QStringLiteral("Library")),
         QStringLiteral("documents"), QStringLiteral("/documents")},
    };
}

QList<PhoneNavItem> mobileOverflowNavItems(const NavLabels& labels)
{
    return {
        {kPhoneNavCommunityGlyph, phoneNavLabel(labels.community.plural, QStringLiteral("Community")),
         QStringLiteral("community"), QStringLiteral("/team")},
        {kPhoneNavWalletGlyph, phoneNavLabel(labels.wallet.plural, QStringLiteral("Wallet")), QStringLiteral("wallet"),
         QStringLiteral("/wallet")},
    };
}

QList<PhoneNavItem> mobileMoreExtras()
{
    return {{kPhoneNavSettingsGlyph, QStringLiteral("Settings"), QStringLiteral("settings"), QStringLiteral("/settings")}};
}

PhoneNavSlots phoneNavSlots(const PhoneNavigation& navigation)
{
    PhoneNavSlots slots;
    for (const PhoneNavItem& item : phoneSlotPriority(navigation.labels)) {
        if (!navigation.visible(item.featureId))
            continue;
        if (!slots.slot)
            slots.slot = item;
        else
            slots.overflow.append(item);
    }
    return slots;
}

QList<PhoneNavItem> phoneOverflowItems(const PhoneNavigation& navigation)
{
    QList<PhoneNavItem> items = phoneNavSlots(navigation).overflow;
    for (const PhoneNavItem& item : mobileOverflowNavItems(navigation.labels))
        if (navigation.visible(item.featureId))
            items.append(item);
    return items;
}

int phoneMoreBadgeCount(const PhoneNavigation& navigation)
{
    int sum = 0;
    for (const PhoneNavItem& item : phoneOverflowItems(navigation))
        sum += std::max(0, navigation.badge(item.featureId));
    return sum;
}

QString phoneCountText(int count)
{
    if (count < 1)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QList<WorkspaceRowData> workspaceRows(const PhoneWorkspaces& workspaces)
{
    QList<WorkspaceRowData> rows;
    const bool personalSelected = workspaces.activeWorkspace == QLatin1String("personal");
    WorkspaceRowData personal;
    personal.workspace = QStringLiteral("personal");
    personal.icon = kPhoneNavPersonalGlyph;
    personal.title = QStringLiteral("My Space");
    for (const WorkspaceTeamInfo& team : workspaces.teams)
        if (workspaces.personalTeamId && team.id == *workspaces.personalTeamId)
            personal.title = team.name;
    personal.selected = personalSelected;
    if (!personalSelected)
        for (const WorkspaceRoomInfo& room : workspaces.rooms)
            if (roomIsInPersonalView(room.teamId, workspaces.personalTeamId))
                personal.unreadCount += std::max(0, room.unreadCount);
    rows.append(personal);

    for (const WorkspaceTeamInfo& team : workspaces.teams) {
        if (workspaces.personalTeamId && team.id == *workspaces.personalTeamId)
            continue;
        WorkspaceRowData row;
        row.workspace = team.id;
        row.title = team.name;
        if (!team.serverAddress.isEmpty() && !team.assistantName.isEmpty())
            row.subtitle = team.assistantName;
        row.avatarUrl = team.avatarUrl;
        row.initial = team.name.isEmpty() ? QStringLiteral("T") : team.name.left(1).toUpper();
        row.selected = workspaces.activeWorkspace == team.id;
        if (!row.selected)
            for (const WorkspaceRoomInfo& room : workspaces.rooms)
                if (room.teamId && *room.teamId == team.id)
                    row.unreadCount += std::max(0, room.unreadCount);
        rows.append(row);
    }
    return rows;
}

} // namespace tolvik
