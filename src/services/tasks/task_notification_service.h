#pragma once

#include "models/notifications/notification_tray_rows.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class HttpTransport;
struct HttpResponse;

struct TaskNotificationServiceOptions
{
    std::function<QString()> backendUrl; // none: AppConstants::backendUrl()
    std::function<std::optional<QString>()> accessToken; // none: nobody's, so nothing is sent
};

// The inbox an answer's body holds: the object rows of its "data" list and "unread_count"
// (truncated), or without one the rows not marked read. None when "data" is not a list.
std::optional<TaskInbox> taskInboxFromBody(const QByteArray& body);

// The client of the task notification inbox, outside "/api/v1". Every call
// fails soft: none or false without a token or on any failure.
class TaskNotificationService
{
public:
    // The account's, speaking with its token.
    static TaskNotificationService& of(AccountSession& session);
    TaskNotificationService(HttpTransport& transport, TaskNotificationServiceOptions options);

    // Unread and read rows, at most 50, in the inbox's order.
    [[nodiscard]] QCoro::Task<std::optional<TaskInbox>> fetchInbox();
    // True for any 2xx answer.
    [[nodiscard]] QCoro::Task<bool> markAsRead(QString notificationId);
    [[nodiscard]] QCoro::Task<bool> markAllAsRead();
    [[nodiscard]] QCoro::Task<bool> deleteNotification(QString notificationId);
    // Sends the call to the backend's own address; true for a 2xx answer. A
    // path that is not a plain one below "/api/" is never sent.
    [[nodiscard]] QCoro::Task<bool> runRestore(RestoreCall call);

private:
    [[nodiscard]] QCoro::Task<std::optional<HttpResponse>> send(QByteArray method, QString path, QString query,
                                                                std::optional<Json> body);
    HttpTransport& _transport;
    TaskNotificationServiceOptions _options;
};

} // namespace tolvik
