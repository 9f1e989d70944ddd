#include "services/admin/server_admins_service.h"

#include "services/backend/answer_on_pool.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <exception>
#include <stdexcept>

namespace tolvik {

ServerAdminsService::ServerAdminsService(AccessTokenSource tokens, std::function<Preferences*()> preferences)
    : _client(std::move(tokens))
    , _preferences(preferences ? std::move(preferences) : std::function<Preferences*()>([] {
          return &Preferences::instance();
      }))
{
}

QCoro::Task<ServerStanding> ServerAdminsService::fetchStanding()
{
    const Json answer = co_await _client.get(QStringLiteral("/auth/me"));
    co_return ServerStanding::fromJson(jsonObject(answer));
}

QCoro::Task<ServerAdminsList> ServerAdminsService::listAdmins()
{
    Json answer = co_await _client.get(QStringLiteral("/admin/server/admins"));
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return ServerAdminsList::fromJson(reply); });
    co_return co_await std::move(reading);
}

QCoro::Task<void> ServerAdminsService::grant(QString email)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    co_await _client.post(QStringLiteral("/admin/server/admins"), std::move(body));
}

QCoro::Task<void> ServerAdminsService::revoke(QString userId)
{
    const QString path = QStringLiteral("/admin/server/admins/") + BackendJsonClient::pathPart(userId);
    co_await _client.del(path);
}

QCoro::Task<ServerWorkspacesPage> ServerAdminsService::listWorkspaces(QString query, std::optional<QString> cursor)
{
    Json params = Json::object();
    params["limit"] = kPageLimit;
    params["q"] = query.isEmpty() ? Json(nullptr) : Json(query.toStdString());
    params["cursor"] = cursor ? Json(cursor->toStdString()) : Json(nullptr);
    Json answer = co_await _client.get(QStringLiteral("/admin/server/workspaces"), std::move(params));
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return ServerWorkspacesPage::fromJson(reply); });
    co_return co_await std::move(reading);
}

QCoro::Task<WorkspaceAiLimit> ServerAdminsService::setWorkspaceCeiling(QString workspaceId,
                                                                       std::optional<double> ceiling)
{
    const QString path = QStringLiteral("/admin/server/workspaces/") + BackendJsonClient::pathPart(workspaceId)
        + QStringLiteral("/ai-ceiling");
    Json body = Json::object();
    body["ceiling_inr"] = ceiling ? Json(*ceiling) : Json(nullptr);
    const Json answer = co_await _client.patch(path, std::move(body));
    co_return WorkspaceAiLimit::fromJson(jsonObject(answer));
}

QCoro::Task<ServerAuditPage> ServerAdminsService::listAudit(std::optional<QString> cursor)
{
    Json params = Json::object();
    params["limit"] = kPageLimit;
    params["cursor"] = cursor ? Json(cursor->toStdString()) : Json(nullptr);
    Json answer = co_await _client.get(QStringLiteral("/admin/audit"), std::move(params));
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return ServerAuditPage::fromJson(reply); });
    co_return co_await std::move(reading);
}

QString ServerAdminsService::standingKey(const QString& userId)
{
    return QStringLiteral("server_standing_v1_") + userId;
}

QString ServerAdminsService::adminsKey(const QString& userId)
{
    return QStringLiteral("server_admins_v1_") + userId;
}

QString ServerAdminsService::workspacesKey(const QString& userId)
{
    return QStringLiteral("server_workspaces_v1_") + userId;
}

QString ServerAdminsService::auditKey(const QString& userId)
{
    return QStringLiteral("server_audit_v1_") + userId;
}

template <typename R>
std::optional<R> ServerAdminsService::_read(const QString& key) const
{
    try {
        Preferences* store = _preferences();
        const std::optional<QString> text = store ? store->getString(key) : std::nullopt;
        const std::optional<Json> decoded = text ? parseJson(*text) : std::nullopt;
        if (!decoded || !decoded->is_object())
            return std::nullopt;
        return R::fromJson(*decoded);
    } catch (const std::exception&) {
        // A damaged copy is as good as none; the backend answers next.
        return std::nullopt;
    }
}

void ServerAdminsService::_write(const QString& key, const Json& json)
{
    try {
        Preferences* store = _preferences();
        if (!store)
            throw std::runtime_error("no preferences store");
        store->setString(key, toJsonString(json));
    } catch (const std::exception& error) {
        qCDebug(logCategory("settings.server")).noquote()
            << QStringLiteral("Server admins cache not saved: ") + QString::fromUtf8(error.what());
    }
}

std::optional<ServerStanding> ServerAdminsService::readStanding(const QString& userId) const
{
    return _read<ServerStanding>(standingKey(userId));
}

std::optional<ServerAdminsList> ServerAdminsService::readAdmins(const QString& userId) const
{
    return _read<ServerAdminsList>(adminsKey(userId));
}

std::optional<ServerWorkspacesPage> ServerAdminsService::readWorkspaces(const QString& userId) const
{
    return _read<ServerWorkspacesPage>(workspacesKey(userId));
}

std::optional<ServerAuditPage> ServerAdminsService::readAudit(const QString& userId) const
{
    return _read<ServerAuditPage>(auditKey(userId));
}

void ServerAdminsService::writeStanding(const QString& userId, const ServerStanding& standing)
{
    _write(standingKey(userId), standing.toJson());
}

void ServerAdminsService::writeAdmins(const QString& userId, const ServerAdminsList& list)
{
    _write(adminsKey(userId), list.toJson());
}

void ServerAdminsService::writeWorkspaces(const QString& userId, const ServerWorkspacesPage& page)
{
    _write(workspacesKey(userId), page.toJson());
}

void ServerAdminsService::writeAudit(const QString& userId, const ServerAuditPage& page)
{
    _write(auditKey(userId), page.toJson());
}

} // namespace tolvik
