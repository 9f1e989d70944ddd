#include "providers/notifications/badge_providers.h"

#include "models/chat/rooms/chat_room.h"
#include "platform/icon_badge.h"
#include "platform/linux/launcher_entry_badge.h"
#include "providers/state/state_container.h"
#include "services/notifications/app_badge_service.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QVariantMap>

namespace tolvik {
namespace {

class BadgeTestIcon final : public IconBadge
{
public:
    QList<int> counts;
    void setCount(int count) override { counts << count; }
};

ChatRoom badgeRoom(const char* id, qint64 unread, qint64 mentions = 0, std::optional<QString> level = std::nullopt,
                   std::optional<ChatListSection> section = std::nullopt)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.unreadCount = unread;
    room.unreadMentionCount = mentions;
    room.notificationLevel = std::move(level);
    room.listSection = section;
    return room;
}

TEST(AppBadgeCount, SignedOutIsZeroTheServersCountWinsOverTheRooms)
{
    const QList<ChatRoom> rooms{badgeRoom("a", 3), badgeRoom("b", 1),
                                badgeRoom("c", 4, 0, QStringLiteral("mentions")), badgeRoom("d", 0)};
    EXPECT_EQ(appBadgeCount(false, rooms, 5), 0);
    EXPECT_EQ(appBadgeCount(true, rooms, std::nullopt), 2);
    EXPECT_EQ(appBadgeCount(true, rooms, 5), 5);
    EXPECT_EQ(appBadgeCount(true, {}, 0), 0);
    // The icon's own rule always follows the inbox-updates split.
    EXPECT_EQ(appBadgeCount(true, {badgeRoom("u", 2, 0, std::nullopt, ChatListSection::updates)}, std::nullopt), 0);
}

TEST(AppBadgeCount, TheIconGetsTheCountAndTheLauncherEntrySignalCarriesIt)
{
    BadgeTestIcon icon;
    AppBadgeService service(&icon);
    service.updateBadgeCount(5);
    service.updateBadgeCount(-2);
    service.clearBadge();
    EXPECT_EQ(icon.counts, (QList<int>{5, 0, 0}));
    EXPECT_EQ(service.shownCount(), 0);

    const QDBusMessage signal = LauncherEntryBadge::updateSignal(5);
    EXPECT_EQ(signal.type(), QDBusMessage::SignalMessage);
    EXPECT_EQ(signal.interface(), QStringLiteral("com.canonical.Unity.LauncherEntry"));
    EXPECT_EQ(signal.member(), QStringLiteral("Update"));
    ASSERT_EQ(signal.arguments().size(), 2);
    EXPECT_EQ(signal.arguments().at(0).toString(), QStringLiteral("application://tolvik.desktop"));
    const QVariantMap shown = signal.arguments().at(1).toMap();
    EXPECT_EQ(shown.value(QStringLiteral("count")).toLongLong(), 5);
    EXPECT_TRUE(shown.value(QStringLiteral("count-visible")).toBool());
    const QVariantMap hidden = LauncherEntryBadge::updateSignal(0).arguments().at(1).toMap();
    EXPECT_EQ(hidden.value(QStringLiteral("count")).toLongLong(), 0);
    EXPECT_FALSE(hidden.value(QStringLiteral("count-visible")).toBool());
}

TEST(AppBadgeCount, TheServerCountHolderFollowsTheService)
{
    AppBadgeService service(nullptr);
    ServerBadgeCountNotifier holder(service);
    EXPECT_FALSE(holder.state());
    int changes = 0;
    QObject::connect(&holder, &StateNotifierBase::changed, [&] { ++changes; });
    service.setServerBadgeCount(5);
    service.setServerBadgeCount(5);
    EXPECT_EQ(holder.state(), std::optional<qint64>(5));
    EXPECT_EQ(changes, 1);
}

TEST(NavBadgeCounts, KeysOnlyAboveZeroAndTheDashboardFallsBackToInvites)
{
    const QList<ChatRoom> rooms{badgeRoom("a", 1), badgeRoom("u", 2, 0, std::nullopt, ChatListSection::updates)};
    using Map = QMap<QString, int>;
    EXPECT_EQ(navBadgeCounts(rooms, false, false, 0, 2, 0), (Map{{"chats", 2}, {"dashboard", 2}}));
    EXPECT_EQ(navBadgeCounts(rooms, true, false, 0, std::nullopt, 3), (Map{{"chats", 1}, {"calendar", 3}}));
    EXPECT_EQ(navBadgeCounts({}, true, true, 4, 2, 0), (Map{{"dashboard", 4}}));
    EXPECT_EQ(navBadgeCounts({}, true, true, 0, 2, 0), Map{});
}

} // namespace
} // namespace tolvik
