#include "screens/dashboard/notification_tray_binding.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/notifications/notification_target_opener.h"
#include "providers/notifications/notification_tray_sources.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "screens/chat/chat_link_routing.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

// The service-backed members the sources fill, exchanged with the options both ways.
void notificationTraySwapSources(NotificationTrayOptions& options, NotificationTraySources& sources)
{
    using std::swap;
    swap(options.inbox, sources.inbox);
    swap(options.onOpenRequest, sources.onOpenRequest);
    swap(options.onInboxEvent, sources.onInboxEvent);
    swap(options.onReconnect, sources.onReconnect);
    swap(options.acceptInvite, sources.acceptInvite);
    swap(options.declineInvite, sources.declineInvite);
    swap(options.openRoom, sources.openRoom);
    swap(options.restoreDocument, sources.restoreDocument);
    swap(options.restoreTerminal, sources.restoreTerminal);
}

} // namespace

NotificationTrayInvites notificationTrayInvitesOf(StateNotifier<TeamLoadState<QList<Json>>>& holder)
{
    QPointer<StateNotifier<TeamLoadState<QList<Json>>>> guard(&holder);
    NotificationTrayInvites invites;
    invites.current = [guard]() -> QList<Json> {
        if (!guard)
            return {};
        const TeamLoadState<QList<Json>>& state = guard->state();
        return state.value ? *state.value : QList<Json>();
    };
    invites.onChange = [guard](std::function<void()> told) -> std::function<void()> {
        if (!guard)
            return [] {};
        const QMetaObject::Connection connection =
            QObject::connect(guard.data(), &StateNotifierBase::changed, guard.data(), std::move(told));
        return [connection] { QObject::disconnect(connection); };
    };
    return invites;
}

NotificationTrayOptions notificationTrayOptionsFor(StateContainer& state, NotificationTrayOptions given)
{
    NotificationTrayOptions options = std::move(given);
    NotificationTraySources sources;
    notificationTraySwapSources(options, sources);
    fillNotificationTraySources(state, sources);
    notificationTraySwapSources(options, sources);

    if (!options.invites)
        options.invites = notificationTrayInvitesOf(state.read(myInvitesProvider));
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
    if (!options.pushCallTranscript) {
        // The call's transcript beside its room, where its voices are named; a page over the
        // window when it is narrow or shows no room.
        options.pushCallTranscript = [guard](QWidget* context, const ChatMessage& call) {
            if (guard)
                openCallTranscript(*guard, call, context);
        };
    }
    if (!options.restoreTask) {
        options.restoreTask = [guard](QString taskId) -> QCoro::Task<bool> {
            if (!guard)
                co_return false;
            co_return co_await guard->read(taskProvider).trash().restoreTask(taskId);
        };
    }
    return options;
}

} // namespace tolvik
