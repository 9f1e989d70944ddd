#pragma once

#include "models/connectors/connector_tool.h"
#include "models/connectors/tool_choice.h"
#include "models/connectors/tool_permission_writes.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class ApiService;
class ConnectorsService;
class Preferences;
class StateContainer;

// A connector's tools and their approval choices for the signed-in user: read from the
// backend with the last list kept per user and connector, and written back.
class ConnectorToolPermissions
{
public:
    struct Deps
    {
        std::optional<QString> userId; // none: nothing is cached
        // Null `service`: reads fail as not signed in; null `api`: writes fail so;
        // null `preferences`: the process's.
        ConnectorsService* service = nullptr;
        ApiService* api = nullptr;
        Preferences* preferences = nullptr;
    };

    explicit ConnectorToolPermissions(Deps deps);
    // The window's account's, with `preferences` as the cache (null: the process's).
    static Deps windowDeps(StateContainer& state, Preferences* preferences = nullptr);

    // "connector_tools_<user>_<connector>"; none when signed out.
    std::optional<QString> cacheKey(const QString& connectorId) const;
    // The list kept last time; none when there is none or it is damaged.
    std::optional<QList<ConnectorTool>> cached(const QString& connectorId) const;
    void keep(const QString& connectorId, const QList<ConnectorTool>& tools) const;

    [[nodiscard]] QCoro::Task<QList<ConnectorTool>> fetch(QString connectorId) const;
    [[nodiscard]] QCoro::Task<void> write(ToolPermissionWrites writes) const;

    // `tools` as they read once `writes` took: an override dropped where the default is
    // the target, else the target set.
    static QList<ConnectorTool> afterWrites(const QList<ConnectorTool>& tools, const ToolPermissionWrites& writes);

private:
    Preferences& preferences() const;

    Deps _deps;
};

} // namespace tolvik
