#pragma once

#include "models/notifications/notification_tray_rows.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatInboxRouter;
class LocalNotificationService;
class StateContainer;
class TaskNotificationService;

// The tray's inbox over `inbox`, which outlives the tray.
NotificationTrayInbox notificationTrayInboxOf(TaskNotificationService& inbox);
// The banner feed's requests to open the tray.
NotificationTrayHook notificationTrayOpenRequestsOf(LocalNotificationService& feed);
// The account's inbox events.
NotificationTrayHook notificationTrayInboxEventsOf(ChatInboxRouter& router);

// What the notification tray reaches beyond the window's holders: the task inbox, the banner
// feed that asks for the tray, the account's inbox router and reconnects, the invitation answers,
// the room opener and the restores of documents and terminals.
struct NotificationTraySources
{
    NotificationTrayInbox inbox;
    NotificationTrayHook onOpenRequest;
    NotificationTrayHook onInboxEvent;
    NotificationTrayHook onReconnect;
    std::function<QCoro::Task<void>(QString inviteId)> acceptInvite;
    std::function<QCoro::Task<void>(QString inviteId)> declineInvite;
    std::function<QCoro::Task<void>(QString roomId)> openRoom;
    std::function<QCoro::Task<bool>(QString documentId)> restoreDocument;
    // None on success, else the text to show.
    std::function<QCoro::Task<std::optional<QString>>(QString taskId, QString runId)> restoreTerminal;
};

// Fills each member `sources` leaves empty with the window's: the process's task inbox and banner
// feed, invitations and restores answered as the window's account at the time of the call (signed
// out they send nothing), the inbox events and reconnects of its account now (none signed out).
void fillNotificationTraySources(StateContainer& state, NotificationTraySources& sources);

} // namespace tolvik
