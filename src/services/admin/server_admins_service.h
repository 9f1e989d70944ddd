#pragma once

#include "models/admin/server_admin_records.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The backend's server administration: standing, admins, workspaces' AI
// ceilings and the audit log, with a per-user copy of the last answers in the
// preferences store. Cache reads never fail and writes never raise.
class ServerAdminsService
{
public:
    static constexpr int kPageLimit = 30;

    // `preferences` answers the store (none: no cache); empty: Preferences::instance().
    explicit ServerAdminsService(AccessTokenSource tokens, std::function<Preferences*()> preferences = {});
    virtual ~ServerAdminsService() = default;

    [[nodiscard]] virtual QCoro::Task<ServerStanding> fetchStanding();
    [[nodiscard]] virtual QCoro::Task<ServerAdminsList> listAdmins();
    [[nodiscard]] virtual QCoro::Task<void> grant(QString email);
    [[nodiscard]] virtual QCoro::Task<void> revoke(QString userId);
    [[nodiscard]] virtual QCoro::Task<ServerWorkspacesPage> listWorkspaces(QString query,
                                                                          std::optional<QString> cursor = {});
    // None removes the ceiling.
    [[nodiscard]] virtual QCoro::Task<WorkspaceAiLimit> setWorkspaceCeiling(QString workspaceId,
                                                                           std::optional<double> ceiling);
    [[nodiscard]] virtual QCoro::Task<ServerAuditPage> listAudit(std::optional<QString> cursor = {});

    static QString standingKey(const QString& userId);
    static QString adminsKey(const QString& userId);
    static QString workspacesKey(const QString& userId);
    static QString auditKey(const QString& userId);

    std::optional<ServerStanding> readStanding(const QString& userId) const;
    std::optional<ServerAdminsList> readAdmins(const QString& userId) const;
    std::optional<ServerWorkspacesPage> readWorkspaces(const QString& userId) const;
    std::optional<ServerAuditPage> readAudit(const QString& userId) const;
    void writeStanding(const QString& userId, const ServerStanding& standing);
    void writeAdmins(const QString& userId, const ServerAdminsList& list);
    void writeWorkspaces(const QString& userId, const ServerWorkspacesPage& page);
    void writeAudit(const QString& userId, const ServerAuditPage& page);

private:
    template <typename R>
    std::optional<R> _read(const QString& key) const;
    void _write(const QString& key, const Json& json);

    BackendJsonClient _client;
    std::function<Preferences*()> _preferences;
};

} // namespace tolvik
