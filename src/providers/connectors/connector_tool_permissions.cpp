#include "providers/connectors/connector_tool_permissions.h"

#include "providers/connectors/connector_services.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/connectors/connectors_service.h"
#include "services/session/account_session.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QPointer>
#include <QSet>

namespace tolvik {

ConnectorToolPermissions::ConnectorToolPermissions(Deps deps) : _deps(std::move(deps)) {}

ConnectorToolPermissions::Deps ConnectorToolPermissions::windowDeps(StateContainer& state, Preferences* preferences,
                                                                    Reads reads)
{
    QPointer<StateContainer> window(&state);
    Deps deps;
    deps.userId = state.read(connectorsUserIdProvider).state();
    deps.reads = reads ? std::move(reads) : Reads([window](QString connectorId) -> QCoro::Task<QList<ConnectorTool>> {
        ConnectorsService* service =
            window && sessionOf(*window) ? window->read(connectorsServiceProvider).state() : nullptr;
        if (!service)
            throw NotSignedInException();
        co_return co_await service->connectorTools(std::move(connectorId));
    });
    deps.writes = [window](ToolPermissionWrites writes) -> QCoro::Task<void> {
        AccountSession* session = window ? sessionOf(*window) : nullptr;
        if (!session)
            throw NotSignedInException();
        co_await session->api().applyToolPermissions(std::move(writes));
    };
    deps.preferences = preferences;
    deps.retries = windowProcessScheduler(state);
    return deps;
}

ConnectorToolPermissions::Reads ConnectorToolPermissions::readsOver(ConnectorsService& service)
{
    ConnectorsService* over = &service;
    return [over](QString connectorId) { return over->connectorTools(std::move(connectorId)); };
}

ConnectorToolPermissions::Writes ConnectorToolPermissions::writesOver(ApiService& api)
{
    ApiService* over = &api;
    return [over](ToolPermissionWrites writes) { return over->applyToolPermissions(std::move(writes)); };
}

Preferences& ConnectorToolPermissions::preferences() const
{
    return _deps.preferences ? *_deps.preferences : Preferences::instance();
}

std::optional<QString> ConnectorToolPermissions::cacheKey(const QString& connectorId) const
{
    if (!_deps.userId)
        return std::nullopt;
    return QStringLiteral("connector_tools_") + *_deps.userId + QStringLiteral("_") + connectorId;
}

std::optional<QList<ConnectorTool>> ConnectorToolPermissions::cached(const QString& connectorId) const
{
    const std::optional<QString> key = cacheKey(connectorId);
    if (!key)
        return std::nullopt;
    try {
        const std::optional<QString> text = preferences().getString(*key);
        const Json list = text ? Json::parse(text->toStdString()) : Json();
        if (!list.is_array())
            return std::nullopt;
        QList<ConnectorTool> tools;
        for (const Json& item : list) {
            if (item.is_object())
                tools.append(ConnectorTool::fromJson(item));
        }
        return tools;
    } catch (...) {
        // A damaged cache is only a head start; the fetch decides.
        logCaughtFailure(logCategory("connectors"), "reading the kept connector tools", QtDebugMsg);
        return std::nullopt;
    }
}

void ConnectorToolPermissions::keep(const QString& connectorId, const QList<ConnectorTool>& tools) const
{
    const std::optional<QString> key = cacheKey(connectorId);
    if (!key)
        return;
    Json list = Json::array();
    for (const ConnectorTool& tool : tools)
        list.push_back(tool.toJson());
    preferences().setString(*key, QString::fromStdString(list.dump()));
}

QCoro::Task<QList<ConnectorTool>> ConnectorToolPermissions::fetch(QString connectorId) const
{
    const Reads reads = _deps.reads;
    if (!reads)
        throw NotSignedInException();
    co_return co_await reads(std::move(connectorId));
}

QCoro::Task<void> ConnectorToolPermissions::write(ToolPermissionWrites writes) const
{
    const Writes send = _deps.writes;
    if (!send)
        throw NotSignedInException();
    co_await send(std::move(writes));
}

QList<ConnectorTool> ConnectorToolPermissions::afterWrites(const QList<ConnectorTool>& tools,
                                                           const ToolPermissionWrites& writes)
{
    QSet<QString> written;
    for (const ConnectorTool& tool : writes.changed)
        written.insert(tool.name);
    QList<ConnectorTool> after;
    for (ConnectorTool tool : tools) {
        if (written.contains(tool.name)) {
            if (writes.choice == tool.defaultChoice)
                tool.setting.reset();
            else
                tool.setting = writes.choice;
        }
        after.append(tool);
    }
    return after;
}

} // namespace tolvik
