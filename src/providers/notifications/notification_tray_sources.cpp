#include "providers/notifications/notification_tray_sources.h"

#include "providers/computers/task_terminals.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "models/notifications/notification_tray_rows.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/account_session.h"
#include "services/tasks/task_notification_service.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& traySourcesLog()
{
    return logCategory("notifications.tray");
}

// The tray's own calls speak as the window's account; signed out they send nothing.
AccessTokenSource traySourcesTokens(const QPointer<StateContainer>& guard)
{
    AccountSession* session = guard ? sessionOf(*guard) : nullptr;
    return session ? session->credentials().currentToken : AccessTokenSource();
}

// The inbox of the account signed in on the window at each call; signed out each call fails soft.
NotificationTrayInbox notificationTrayInboxOfWindow(const QPointer<StateContainer>& guard)
{
    const auto inboxOf = [guard]() -> TaskNotificationService* {
        AccountSession* session = guard ? sessionOf(*guard) : nullptr;
        return session ? &TaskNotificationService::of(*session) : nullptr;
    };
    NotificationTrayInbox calls;
    calls.fetch = [inboxOf]() -> QCoro::Task<std::optional<TaskInbox>> {
        TaskNotificationService* inbox = inboxOf();
        if (!inbox)
            co_return std::nullopt;
        co_return co_await inbox->fetchInbox();
    };
    calls.markAsRead = [inboxOf](QString id) -> QCoro::Task<bool> {
        TaskNotificationService* inbox = inboxOf();
        if (!inbox)
            co_return false;
        co_return co_await inbox->markAsRead(std::move(id));
    };
    calls.markAllAsRead = [inboxOf]() -> QCoro::Task<bool> {
        TaskNotificationService* inbox = inboxOf();
        if (!inbox)
            co_return false;
        co_return co_await inbox->markAllAsRead();
    };
    calls.remove = [inboxOf](QString id) -> QCoro::Task<bool> {
        TaskNotificationService* inbox = inboxOf();
        if (!inbox)
            co_return false;
        co_return co_await inbox->deleteNotification(std::move(id));
    };
    calls.runRestore = [inboxOf](RestoreCall call) -> QCoro::Task<bool> {
        TaskNotificationService* inbox = inboxOf();
        if (!inbox)
            co_return false;
        co_return co_await inbox->runRestore(std::move(call));
    };
    return calls;
}

} // namespace

NotificationTrayInbox notificationTrayInboxOf(TaskNotificationService& inbox)
{
    TaskNotificationService* service = &inbox;
    NotificationTrayInbox calls;
    calls.fetch = [service] { return service->fetchInbox(); };
    calls.markAsRead = [service](QString id) { return service->markAsRead(std::move(id)); };
    calls.markAllAsRead = [service] { return service->markAllAsRead(); };
    calls.remove = [service](QString id) { return service->deleteNotification(std::move(id)); };
    calls.runRestore = [service](RestoreCall call) { return service->runRestore(std::move(call)); };
    return calls;
}

NotificationTrayHook notificationTrayOpenRequestsOf(LocalNotificationService& feed)
{
    QPointer<LocalNotificationService> source(&feed);
    return [source](std::function<void()> hook) -> std::function<void()> {
        if (!source)
            return {};
        const QMetaObject::Connection heard = QObject::connect(
            source.data(), &LocalNotificationService::openNotificationTrayRequested, source.data(),
            [hook = std::move(hook)](int) { hook(); });
        return [heard] { QObject::disconnect(heard); };
    };
}

NotificationTrayHook notificationTrayInboxEventsOf(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> source(&router);
    return [source](std::function<void()> hook) -> std::function<void()> {
        if (!source)
            return {};
        const QMetaObject::Connection heard =
            QObject::connect(source.data(), &ChatInboxRouter::notifications, source.data(),
                             [hook = std::move(hook)](const InboxEvent&) { hook(); });
        return [heard] { QObject::disconnect(heard); };
    };
}

void fillNotificationTraySources(StateContainer& state, NotificationTraySources& sources)
{
    QPointer<StateContainer> guard(&state);
    if (!sources.inbox)
        sources.inbox = notificationTrayInboxOfWindow(guard);
    if (!sources.onOpenRequest)
        sources.onOpenRequest = notificationTrayOpenRequestsOf(LocalNotificationService::instance());
    if (!sources.acceptInvite || !sources.declineInvite) {
        InviteAnswers answers = windowInviteAnswers(state);
        if (!sources.acceptInvite) {
            sources.acceptInvite = [accept = std::move(answers.accept)](QString id) -> QCoro::Task<void> {
                co_await accept(std::move(id));
            };
        }
        if (!sources.declineInvite) {
            sources.declineInvite = [decline = std::move(answers.decline)](QString id) -> QCoro::Task<void> {
                co_await decline(std::move(id));
            };
        }
    }
    if (!sources.openRoom) {
        sources.openRoom = [](QString roomId) -> QCoro::Task<void> {
            Json data = Json::object();
            data["room_id"] = roomId.toStdString();
            co_await NotificationHandlerService::instance().handleChatNotificationTap(std::move(data));
        };
    }
    if (!sources.restoreDocument) {
        sources.restoreDocument = [guard](QString documentId) -> QCoro::Task<bool> {
            try {
                const BackendJsonClient client(traySourcesTokens(guard));
                co_await client.post(QStringLiteral("/documents/") + BackendJsonClient::pathPart(documentId) +
                                         QStringLiteral("/restore"),
                                     Json::object());
                co_return true;
            } catch (...) {
                logCaughtFailure(traySourcesLog(), "restoring a document");
            }
            co_return false;
        };
    }
    if (!sources.restoreTerminal) {
        // Through the window's task terminals, so the task's list shows the run again.
        sources.restoreTerminal = [guard](QString taskId, QString runId) -> QCoro::Task<std::optional<QString>> {
            if (!guard)
                co_return QStringLiteral("Couldn't put the terminal back.");
            co_return co_await guard->read(taskTerminalsProvider).restore(std::move(taskId), std::move(runId));
        };
    }
    // The window's account's inbox and connection; signed out there is nothing to hear.
    AccountSession* session = sessionOf(state);
    if (!sources.onInboxEvent && session)
        sources.onInboxEvent = notificationTrayInboxEventsOf(session->inboxRouter());
    if (!sources.onReconnect && session) {
        ChatGateway* gateway = &session->gateway();
        sources.onReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };
    }
}

} // namespace tolvik
