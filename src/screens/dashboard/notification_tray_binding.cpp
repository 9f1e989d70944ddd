#include "screens/dashboard/notification_tray_binding.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "providers/notifications/notification_target_opener.h"
#include "providers/notifications/notification_tray_sources.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

NotificationTrayOptions notificationTrayOptionsFor(StateContainer& state, NotificationTrayOptions given)
{
    NotificationTrayOptions options = std::move(given);
    NotificationTraySources sources;
    sources.inbox = std::move(options.inbox);
    sources.onOpenRequest = std::move(options.onOpenRequest);
    sources.onInboxEvent = std::move(options.onInboxEvent);
    sources.onReconnect = std::move(options.onReconnect);
    sources.acceptInvite = std::move(options.acceptInvite);
    sources.declineInvite = std::move(options.declineInvite);
    sources.openRoom = std::move(options.openRoom);
    sources.restoreDocument = std::move(options.restoreDocument);
    sources.restoreTerminal = std::move(options.restoreTerminal);
    fillNotificationTraySources(state, sources);
    options.inbox = std::move(sources.inbox);
    options.onOpenRequest = std::move(sources.onOpenRequest);
    options.onInboxEvent = std::move(sources.onInboxEvent);
    options.onReconnect = std::move(sources.onReconnect);
    options.acceptInvite = std::move(sources.acceptInvite);
    options.declineInvite = std::move(sources.declineInvite);
    options.openRoom = std::move(sources.openRoom);
    options.restoreDocument = std::move(sources.restoreDocument);
    options.restoreTerminal = std::move(sources.restoreTerminal);

    if (!options.invites)
        options.invites = &state.read(myInvitesProvider);
    QPointer<StateContainer> guard(&state);
    if (!options.afterInviteAnswer) {
        options.afterInviteAnswer = [guard] {
            if (!guard)
                return;
            guard->read(myInvitesProvider).reload();
            spawn(guard->read(myTeamsProvider).refreshTeams(), "refreshing the teams after an invitation");
        };
    }
    if (!options.openTarget)
        options.openTarget = [](NotificationTarget target) { return NotificationTargetOpener::open(std::move(target)); };
    if (!options.roomMessages) {
        options.roomMessages = [guard](QString roomId) {
            return guard ? guard->read(messageCacheNotifierProvider).cacheFor(roomId) : QList<ChatMessage>();
        };
    }
    if (!options.restoreTask) {
        options.restoreTask = [guard](QString taskId) -> QCoro::Task<bool> {
            if (!guard)
                co_return false;
            co_return co_await guard->read(taskProvider).restoreTask(taskId);
        };
    }
    return options;
}

} // namespace tolvik
