#include "screens/dashboard/notification_tray_binding.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/notifications/notification_target_opener.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/account_session.h"
#include "services/tasks/task_notification_service.h"
#include "services/teams/team_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& trayBindingLog()
{
    return logCategory("notifications.tray");
}

} // namespace

NotificationTrayOptions notificationTrayOptionsFor(StateContainer& state, NotificationTrayOptions given)
{
    NotificationTrayOptions options = std::move(given);
    if (!options.inbox)
        options.inbox = &TaskNotificationService::instance();
    if (!options.invites)
        options.invites = &state.read(myInvitesProvider);
    StateContainer* container = &state;
    // Invitations are answered as the window's account (NotSignedInException signed out).
    if (!options.acceptInvite) {
        QPointer<StateContainer> guard(container);
        options.acceptInvite = [guard](QString id) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedInException();
            TeamService& teams = requireTeamService(*guard);
            co_await teams.acceptInvite(id);
        };
    }
    if (!options.declineInvite) {
        QPointer<StateContainer> guard(container);
        options.declineInvite = [guard](QString id) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedInException();
            TeamService& teams = requireTeamService(*guard);
            co_await teams.declineInvite(id);
        };
    }
    if (!options.afterInviteAnswer) {
        QPointer<StateContainer> guard(container);
        options.afterInviteAnswer = [guard] {
            if (!guard)
                return;
            guard->read(myInvitesProvider).reload();
            spawn(guard->read(myTeamsProvider).refreshTeams(), "refreshing the teams after an invitation");
        };
    }
    if (!options.openTarget)
        options.openTarget = [](NotificationTarget target) { return NotificationTargetOpener::open(std::move(target)); };
    if (!options.openRoom) {
        options.openRoom = [](QString roomId) -> QCoro::Task<void> {
            Json data = Json::object();
            data["room_id"] = roomId.toStdString();
            co_await NotificationHandlerService::instance().handleChatNotificationTap(std::move(data));
        };
    }
    if (!options.roomMessages) {
        QPointer<StateContainer> guard(container);
        options.roomMessages = [guard](QString roomId) {
            return guard ? guard->read(messageCacheNotifierProvider).cacheFor(roomId) : QList<ChatMessage>();
        };
    }
    if (!options.restoreTask) {
        QPointer<StateContainer> guard(container);
        options.restoreTask = [guard](QString taskId) -> QCoro::Task<bool> {
            if (!guard)
                co_return false;
            co_return co_await guard->read(taskProvider).restoreTask(taskId);
        };
    }
    // The tray's own calls speak as the window's account; signed out they send nothing.
    const auto accountTokens = [](const QPointer<StateContainer>& guard) {
        AccountSession* session = guard ? sessionOf(*guard) : nullptr;
        return session ? session->credentials().currentToken : AccessTokenSource();
    };
    if (!options.restoreDocument) {
        QPointer<StateContainer> guard(container);
        options.restoreDocument = [guard, accountTokens](QString documentId) -> QCoro::Task<bool> {
            try {
                const BackendJsonClient client(accountTokens(guard));
                co_await client.post(QStringLiteral("/documents/") + BackendJsonClient::pathPart(documentId) +
                                         QStringLiteral("/restore"),
                                     Json::object());
                co_return true;
            } catch (...) {
                logCaughtFailure(trayBindingLog(), "restoring a document");
            }
            co_return false;
        };
    }
    if (!options.restoreTerminal) {
        QPointer<StateContainer> guard(container);
        options.restoreTerminal = [guard, accountTokens](QString taskId,
                                                         QString runId) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> failure;
            try {
                const BackendJsonClient client(accountTokens(guard));
                Json body = Json::object();
                body["task_id"] = taskId.toStdString();
                co_await client.post(QStringLiteral("/runs/") + BackendJsonClient::pathPart(runId) + QStringLiteral("/attach"),
                                     std::move(body));
            } catch (const BackendApiException& refusal) {
                failure = refusal.status() && !refusal.message().isEmpty() ? refusal.message()
                                                                          : QStringLiteral("Couldn't put the terminal back.");
            } catch (...) {
                logCaughtFailure(trayBindingLog(), "putting a terminal back");
                failure = QStringLiteral("Couldn't put the terminal back.");
            }
            co_return failure;
        };
    }

    if (!options.openSignal)
        options.openSignal = &LocalNotificationService::instance();
    // The window's account's inbox and connection; signed out there is nothing to hear.
    AccountSession* session = sessionOf(state);
    if (!options.router && session)
        options.router = &session->inboxRouter();
    if (!options.onReconnect && session) {
        ChatGateway* gateway = &session->gateway();
        options.onReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };
    }
    return options;
}

} // namespace tolvik
