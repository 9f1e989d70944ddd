#include "services/tasks/task_notification_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QUrl>

#include <algorithm>
#include <limits>

namespace tolvik {

namespace {

const QLoggingCategory& taskInboxLog()
{
    return logCategory("tasks.inbox");
}

constexpr const char* kTaskInboxRoot = "/api/notifications/task";

// None for an id that cannot be one path segment ("", ".", "..", a "/").
std::optional<QString> taskInboxItemPath(const QString& id)
{
    try {
        return QString::fromLatin1(kTaskInboxRoot) + QLatin1Char('/') + BackendJsonClient::pathPart(id);
    } catch (...) {
        logCaughtFailure(taskInboxLog(), "naming a notification in a path");
    }
    return std::nullopt;
}

} // namespace

std::optional<TaskInbox> taskInboxFromBody(const QByteArray& body)
{
    const std::optional<Json> parsed = parseJson(QByteArrayView(body));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& json = *parsed;
    const auto data = json.find("data");
    if (data == json.end() || !data->is_array())
        return std::nullopt;
    TaskInbox inbox;
    for (const Json& item : *data) {
        if (item.is_object())
            inbox.rows.append(item);
    }
    // A count the server sent wins, even one that disagrees with the rows (it counts beyond the 50).
    if (const std::optional<qint64> unread = JsonRead::truncatedInteger(json, "unread_count"))
        inbox.unreadCount = int(std::clamp<qint64>(*unread, 0, std::numeric_limits<int>::max()));
    else
        inbox.unreadCount = tray_row::unreadCount(inbox.rows);
    return inbox;
}

TaskNotificationService::TaskNotificationService(HttpTransport& transport, TaskNotificationServiceOptions options)
    : _transport(transport), _options(std::move(options))
{
}

QCoro::Task<std::optional<HttpResponse>> TaskNotificationService::send(QByteArray method, QString path, QString query,
                                                                        std::optional<Json> body)
{
    try {
        const std::optional<QString> token = _options.accessToken ? _options.accessToken() : std::nullopt;
        if (!token || token->isEmpty())
            co_return std::nullopt;
        const QUrl base(_options.backendUrl ? _options.backendUrl() : AppConstants::backendUrl());
        if (!base.isValid() || base.host().isEmpty())
            co_return std::nullopt;
        QUrl url = base;
        QString basePath = base.path();
        while (basePath.endsWith(QLatin1Char('/')))
            basePath.chop(1);
        url.setPath(basePath + path, QUrl::TolerantMode);
        url.setQuery(query.isEmpty() ? QString() : query);
        url.setFragment(QString());
        // Only ever the backend's own address, whatever the path said.
        if (!url.isValid() || url.scheme() != base.scheme() || url.host() != base.host() || url.port() != base.port())
            co_return std::nullopt;
        HttpRequest request;
        request.method = std::move(method);
        request.url = url;
        request.bearerToken = *token;
        request.setHeader("Content-Type", "application/json");
        if (body)
            request.body = QByteArray::fromStdString(body->dump());
        // Nothing of this object is read after the answer: the session may have ended meanwhile.
        HttpResponse response = co_await _transport.send(std::move(request));
        if (response.status >= 500 || response.status <= 0)
            co_return std::nullopt;
        co_return response;
    } catch (...) {
        logCaughtFailure(taskInboxLog(), "calling the task notification inbox");
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TaskInbox>> TaskNotificationService::fetchInbox()
{
    const std::optional<HttpResponse> response =
        co_await send("GET", QString::fromLatin1(kTaskInboxRoot), QStringLiteral("unread_only=false&limit=50"), std::nullopt);
    if (!response || response->status != 200)
        co_return std::nullopt;
    co_return taskInboxFromBody(response->body);
}

QCoro::Task<bool> TaskNotificationService::markAsRead(QString notificationId)
{
    const std::optional<QString> item = taskInboxItemPath(notificationId);
    if (!item)
        co_return false;
    const std::optional<HttpResponse> response = co_await send("POST", *item + QStringLiteral("/read"), {}, std::nullopt);
    co_return response && response->isSuccess();
}

QCoro::Task<bool> TaskNotificationService::markAllAsRead()
{
    const std::optional<HttpResponse> response =
        co_await send("POST", QString::fromLatin1(kTaskInboxRoot) + QStringLiteral("/read-all"), {}, std::nullopt);
    co_return response && response->isSuccess();
}

QCoro::Task<bool> TaskNotificationService::deleteNotification(QString notificationId)
{
    const std::optional<QString> item = taskInboxItemPath(notificationId);
    if (!item)
        co_return false;
    const std::optional<HttpResponse> response = co_await send("DELETE", *item, {}, std::nullopt);
    co_return response && response->isSuccess();
}

QCoro::Task<bool> TaskNotificationService::runRestore(RestoreCall call)
{
    static const QStringList methods{QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH"),
                                     QStringLiteral("DELETE")};
    if (!isSafeRestorePath(call.path) || !methods.contains(call.method))
        co_return false;
    const std::optional<HttpResponse> response =
        co_await send(call.method.toUtf8(), call.path, {}, std::optional<Json>(call.bodyJson()));
    co_return response && response->isSuccess();
}

} // namespace tolvik
