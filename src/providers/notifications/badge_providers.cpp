#include "providers/notifications/badge_providers.h"

#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_list_filter.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/notifications/account_notifications.h"
#include "providers/session/account_session_provider.h"
#include "providers/teams/team_providers.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/notifications/app_badge_service.h"

#include <QPointer>

namespace tolvik {

ServerBadgeCountNotifier::ServerBadgeCountNotifier(AppBadgeService& service)
    : StateNotifier<std::optional<qint64>>(service.serverBadgeCount())
{
    connect(&service, &AppBadgeService::serverBadgeCountChanged, this,
            [this, &service] { setState(service.serverBadgeCount()); });
}

MissedCallCountNotifier::MissedCallCountNotifier(MissedCallBadgeTracker& tracker)
    : StateNotifier<int>(tracker.unseenCount())
{
    connect(&tracker, &MissedCallBadgeTracker::changed, this, [this, &tracker] { setState(tracker.unseenCount()); });
    tracker.load();
    setState(tracker.unseenCount());
}

const Provider<ServerBadgeCountNotifier> serverBadgeCountProvider{
    "serverBadgeCountProvider",
    [](StateContainer& container) {
        if (AccountSession* session = sessionOf(container))
            return std::make_unique<ServerBadgeCountNotifier>(accountNotificationsOf(*session).badge());
        return std::make_unique<ServerBadgeCountNotifier>();
    }};

const Provider<MissedCallCountNotifier> missedCallCountProvider{
    "missedCallCountProvider",
    [](StateContainer& container) {
        if (AccountSession* session = sessionOf(container)) {
            MissedCallBadgeTracker& tracker = accountNotificationsOf(*session).missedCalls();
            // Opening or reading a room looks at its missed calls: they leave the badge.
            container.read(chatProvider).reads().hooks().clearMissedCallRoom
                = [tracker = QPointer<MissedCallBadgeTracker>(&tracker)](const QString& roomId) {
                      if (tracker)
                          tracker->clearRoom(roomId);
                  };
            return std::make_unique<MissedCallCountNotifier>(tracker);
        }
        return std::make_unique<MissedCallCountNotifier>();
    }};

const Provider<ValueNotifier<int>> dashboardBadgeCountProvider{
    "dashboardBadgeCountProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

const Provider<ShownNavBadgesNotifier> shownNavBadgeCountsProvider{
    "shownNavBadgeCountsProvider", [](StateContainer&) { return std::make_unique<ShownNavBadgesNotifier>(); }};

namespace {

bool badgeCountsWithUpdates(const ChatRoom& room)
{
    return countsOnChatBadge(room, true);
}

bool badgeCountsWithoutUpdates(const ChatRoom& room)
{
    return countsOnChatBadge(room, false);
}

// Kept in the list's tree: an arrival recounts the few rooms it changed, not every room.
int badgeCountedChats(const ChatRoomList& rooms, bool inboxUpdatesOn)
{
    return inboxUpdatesOn ? int(rooms.tally(ChatRoomList::badgeWithUpdates, badgeCountsWithUpdates))
                          : int(rooms.tally(ChatRoomList::badgeWithoutUpdates, badgeCountsWithoutUpdates));
}

} // namespace

int appBadgeCount(bool signedIn, const ChatRoomList& rooms, std::optional<qint64> serverCount)
{
    if (!signedIn)
        return 0;
    if (serverCount)
        return int(*serverCount);
    // The icon counts with the inbox-updates rule on.
    return badgeCountedChats(rooms, true);
}

QMap<QString, int> navBadgeCounts(const ChatRoomList& chatRooms, bool inboxUpdatesOn, bool dashboardOn,
                                  int attentionItems, std::optional<int> pendingInvites, int missedCalls)
{
    const int chats = badgeCountedChats(chatRooms, inboxUpdatesOn);
    const int dashboard = dashboardOn ? attentionItems : pendingInvites.value_or(0);
    QMap<QString, int> counts;
    if (chats > 0)
        counts.insert(QStringLiteral("chats"), chats);
    if (dashboard > 0)
        counts.insert(QStringLiteral("dashboard"), dashboard);
    if (missedCalls > 0)
        counts.insert(QStringLiteral("calendar"), missedCalls);
    return counts;
}

const Computed<int> appBadgeCountProvider{"appBadgeCountProvider", [](Watch& w) {
    const bool signedIn = w.watch(authProvider).user.has_value();
    return appBadgeCount(signedIn, w.watch(roomsNotifierProvider).chatRooms, w.watch(serverBadgeCountProvider));
}};

const Computed<QMap<QString, int>> navBadgeCountsProvider{"navBadgeCountsProvider", [](Watch& w) {
    const bool updatesOn = w.watch(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).visible;
    const bool dashboardOn = w.watch(featurePolicyDecisionProvider(AppFeature::dashboard)).visible;
    std::optional<int> invites;
    int attention = 0;
    if (dashboardOn) {
        attention = w.watch(dashboardBadgeCountProvider);
    } else {
        const auto& state = w.watch(myInvitesProvider);
        if (!state.isLoading && !state.error && state.value)
            invites = int(state.value->size());
    }
    return navBadgeCounts(w.watch(chatRoomsProvider), updatesOn, dashboardOn, attention, invites,
                          w.watch(missedCallCountProvider));
}};

} // namespace tolvik
