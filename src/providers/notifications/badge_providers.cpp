#include "providers/notifications/badge_providers.h"

#include "core/features/app_feature.h"
#include "models/chat/chat_list_filter.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/team_providers.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/notifications/app_badge_service.h"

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
    [](StateContainer&) { return std::make_unique<ServerBadgeCountNotifier>(AppBadgeService::instance()); }};

const Provider<MissedCallCountNotifier> missedCallCountProvider{
    "missedCallCountProvider",
    [](StateContainer&) { return std::make_unique<MissedCallCountNotifier>(MissedCallBadgeTracker::instance()); }};

const Provider<AttentionCountNotifier> attentionCountProvider{
    "attentionCountProvider", [](StateContainer&) { return std::make_unique<AttentionCountNotifier>(); }};

const Computed<int> appBadgeCountProvider{"appBadgeCountProvider", [](Watch& w) {
    if (!w.watch(authProvider).user)
        return 0;
    const QList<ChatRoom>& rooms = w.watch(roomsNotifierProvider).chatRooms;
    const std::optional<qint64> server = w.watch(serverBadgeCountProvider);
    if (server)
        return int(*server);
    return AppBadgeService::countChatsWithUnreadMessages(rooms);
}};

const Computed<QMap<QString, int>> navBadgeCountsProvider{"navBadgeCountsProvider", [](Watch& w) {
    QMap<QString, int> counts;
    const bool updatesOn = w.watch(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).visible;
    int chats = 0;
    for (const ChatRoom& room : w.watch(chatRoomsProvider)) {
        if (countsOnChatBadge(room, updatesOn))
            ++chats;
    }
    int dashboard = 0;
    if (w.watch(featurePolicyDecisionProvider(AppFeature::dashboard)).visible) {
        dashboard = w.watch(attentionCountProvider);
    } else {
        const auto& invites = w.watch(myInvitesProvider);
        if (!invites.isLoading && !invites.error && invites.value)
            dashboard = int(invites.value->size());
    }
    const int calendar = w.watch(missedCallCountProvider);
    if (chats > 0)
        counts.insert(QStringLiteral("chats"), chats);
    if (dashboard > 0)
        counts.insert(QStringLiteral("dashboard"), dashboard);
    if (calendar > 0)
        counts.insert(QStringLiteral("calendar"), calendar);
    return counts;
}};

} // namespace tolvik
