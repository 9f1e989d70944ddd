#pragma once

#include "models/connectors/connector_tool.h"
#include "models/connectors/tool_choice.h"
#include "models/connectors/tool_permission_writes.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ApiService;
class ConnectorsService;
class Preferences;
class Scheduler;
class StateContainer;

// A connector's tools and their approval choices for the signed-in user: read from the
// backend with the last list kept per user and connector, and written back.
class ConnectorToolPermissions
{
public:
    using Reads = std::function<QCoro::Task<QList<ConnectorTool>>(QString connectorId)>;
    using Writes = std::function<QCoro::Task<void>(ToolPermissionWrites writes)>;

    struct Deps
    {
        std::optional<QString> userId; // none: nothing is cached
        // Empty `reads`: reads fail as not signed in; empty `writes`: writes fail so;
        // null `preferences`: the process's.
        Reads reads;
        Writes writes;
        Preferences* preferences = nullptr;
        // With it, a read that failed in a way that may pass is made again by itself.
        Scheduler* retries = nullptr;
    };

    explicit ConnectorToolPermissions(Deps deps);
    // The window's user's, with `preferences` as the cache (null: the process's); reads and writes
    // go as the account signed in on the window at each call, and fail as not signed in with
    // nobody there or the window gone. `reads` given (galleries, tests): the tools come from it.
    static Deps windowDeps(StateContainer& state, Preferences* preferences = nullptr, Reads reads = {});
    // Reads through `service` (not owned: it must outlive them).
    static Reads readsOver(ConnectorsService& service);
    // Writes through `api` (not owned: it must outlive them).
    static Writes writesOver(ApiService& api);

    // "connector_tools_<user>_<connector>"; none when signed out.
    std::optional<QString> cacheKey(const QString& connectorId) const;
    // The list kept last time; none when there is none or it is damaged.
    std::optional<QList<ConnectorTool>> cached(const QString& connectorId) const;
    void keep(const QString& connectorId, const QList<ConnectorTool>& tools) const;

    [[nodiscard]] QCoro::Task<QList<ConnectorTool>> fetch(QString connectorId) const;
    Scheduler* retries() const { return _deps.retries; }
    [[nodiscard]] QCoro::Task<void> write(ToolPermissionWrites writes) const;

    // `tools` as they read once `writes` took: an override dropped where the default is
    // the target, else the target set.
    static QList<ConnectorTool> afterWrites(const QList<ConnectorTool>& tools, const ToolPermissionWrites& writes);

private:
    Preferences& preferences() const;

    Deps _deps;
};

} // namespace tolvik
