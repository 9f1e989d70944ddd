#include "services/tasks/task_notification_service.h"

#include "core/config/app_constants.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QUrl>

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

TaskNotificationService& TaskNotificationService::instance()
{
    static TaskNotificationService service;
    return service;
}

TaskNotificationService::TaskNotificationService(TaskNotificationServiceOptions options) : _options(std::move(options))
{
}

QCoro::Task<std::optional<HttpResponse>> TaskNotificationService::send(QByteArray method, QString path, QString query,
                                                                        std::optional<Json> body)
{
    try {
        const std::optional<QString> token =
            _options.accessToken ? _options.accessToken() : process_sign_in::currentToken();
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
        HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
        HttpResponse response = co_await transport.send(std::move(request));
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
    const Json json = Json::parse(response->body.toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("data") || !json["data"].is_array())
        co_return std::nullopt;
    TaskInbox inbox;
    for (const Json& item : json["data"]) {
        if (item.is_object())
            inbox.rows.append(item);
    }
    const std::optional<qint64> unread = JsonRead::integer(json, "unread_count");
    inbox.unreadCount = unread ? int(*unread) : tray_row::unreadCount(inbox.rows);
    co_return inbox;
}

QCoro::Task<bool> TaskNotificationService::markAsRead(QString notificationId)
{
    const std::optional<QString> item = taskInboxItemPath(notificationId);
    if (!item)
        co_return false;
    const std::optional<HttpResponse> response = co_await send("POST", *item + QStringLiteral("/read"), {}, std::nullopt);
    co_return response && response->status == 200;
}

QCoro::Task<bool> TaskNotificationService::markAllAsRead()
{
    const std::optional<HttpResponse> response =
        co_await send("POST", QString::fromLatin1(kTaskInboxRoot) + QStringLiteral("/read-all"), {}, std::nullopt);
    co_return response && response->status == 200;
}

QCoro::Task<bool> TaskNotificationService::deleteNotification(QString notificationId)
{
    const std::optional<QString> item = taskInboxItemPath(notificationId);
    if (!item)
        co_return false;
    const std::optional<HttpResponse> response = co_await send("DELETE", *item, {}, std::nullopt);
    co_return response && response->status == 200;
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
