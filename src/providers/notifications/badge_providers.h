#pragma once

#include "providers/chat/rooms/chat_room_list.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

class AppBadgeService;
class MissedCallBadgeTracker;

// The backend's icon count as the badge service holds it.
class ServerBadgeCountNotifier final : public StateNotifier<std::optional<qint64>>
{
public:
    // Signed out: no count.
    ServerBadgeCountNotifier() : StateNotifier<std::optional<qint64>>(std::nullopt) {}
    explicit ServerBadgeCountNotifier(AppBadgeService& service);
};

// Rooms with a missed call not seen yet; follows the tracker and starts its load. Without one
// (signed out) it stays 0.
class MissedCallCountNotifier final : public StateNotifier<int>
{
public:
    MissedCallCountNotifier() : StateNotifier<int>(0) {}
    explicit MissedCallCountNotifier(MissedCallBadgeTracker& tracker);
};

// The rules of the two counts, for the providers below. Both read the rooms in place: a change
// to one of thousands of rooms copies none out.
int appBadgeCount(bool signedIn, const ChatRoomList& rooms, std::optional<qint64> serverCount);
// `pendingInvites`: none while loading or after a failure.
QMap<QString, int> navBadgeCounts(const ChatRoomList& chatRooms, bool inboxUpdatesOn, bool dashboardOn,
                                  int attentionItems, std::optional<int> pendingInvites, int missedCalls);

// The navigation counts the window's sidebars draw: fed from the signed-in
// start, so a layout shown before sign-in (or in a test) loads nothing for them.
class ShownNavBadgesNotifier final : public StateNotifier<QMap<QString, int>>
{
public:
    ShownNavBadgesNotifier() : StateNotifier<QMap<QString, int>>({}) {}
    void show(QMap<QString, int> counts) { setState(std::move(counts)); }
};

extern const Provider<ServerBadgeCountNotifier> serverBadgeCountProvider;
extern const Provider<ShownNavBadgesNotifier> shownNavBadgeCountsProvider;
// The window's account's missed calls (its session's tracker).
extern const Provider<MissedCallCountNotifier> missedCallCountProvider;
// The open items of the dashboard's list, fed in by the window's start (`feedDashboardBadge`), so
// the badges stand on a number and not on the dashboard.
extern const Provider<ValueNotifier<int>> dashboardBadgeCountProvider;

// The number for the application icon: 0 signed out, the server's count once
// known, else the rooms that count on the chat badge.
extern const Computed<int> appBadgeCountProvider;
// "chats", "dashboard" and "calendar", each only when above 0.
extern const Computed<QMap<QString, int>> navBadgeCountsProvider;

} // namespace tolvik
