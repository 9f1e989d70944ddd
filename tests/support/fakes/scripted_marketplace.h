#pragma once

#include "services/backend/backend_api_exception.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/json/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik::test {

inline StoreTool marketplaceTool(const QString& slug, std::optional<QString> category = QStringLiteral("monitoring"),
                                 Json offers = Json::array({Json{{"scope", "user"}, {"amount", 0}},
                                                            Json{{"scope", "team"}, {"amount", 5}, {"currency", "credits"}}}),
                                 Json methods = Json::array())
{
    const QString id = QStringLiteral("id-") + slug;
    const QString name = slug.left(1).toUpper() + slug.mid(1);
    return StoreTool::fromJson(Json{{"id", id.toStdString()},
                                    {"slug", slug.toStdString()},
                                    {"name", name.toStdString()},
                                    {"tagline", "A tool"},
                                    {"category", category ? Json(category->toStdString()) : Json()},
                                    {"offers", std::move(offers)},
                                    {"connection_methods", std::move(methods)}});
}

// The marketplace client answering from fields a test sets, recording what was asked.
class ScriptedMarketplace final : public MarketplaceService
{
public:
    QCoro::Task<StoreTool> getTool(QString slug) override
    {
        toolReads.append(slug);
        if (toolMissing)
            throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
        if (!tools.contains(slug))
            throw BackendApiException(500, QStringLiteral("boom"), QStringLiteral("Server error"));
        co_return tools.value(slug);
    }
    QCoro::Task<QList<StoreTool>> getToolCatalog() override
    {
        ++catalogReads;
        if (catalogUnreachable)
            throw BackendApiException::networkError(QStringLiteral("offline"));
        if (catalogFails)
            throw BackendApiException(500, QStringLiteral("boom"), QStringLiteral("Server error"));
        const QList<StoreTool> copy = catalog; // co_return of a member would move it away
        co_return copy;
    }
    QCoro::Task<QMap<QString, QString>> getToolCategories() override { co_return categories; }
    QCoro::Task<QList<StoreTool>> getToolsInCategory(QString category) override
    {
        QList<StoreTool> inCategory;
        for (const StoreTool& tool : catalog)
            if (tool.category == category)
                inCategory.append(tool);
        co_return inCategory.mid(0, kCategoryToolsLimit);
    }
    QCoro::Task<QMap<QString, QString>> getInstallations(ToolScope scope, std::optional<QString> teamId) override
    {
        installReads.append({scope, teamId});
        co_return scope == ToolScope::team ? teamInstalls : userInstalls;
    }
    QCoro::Task<ToolCharge> installTool(QString slug, ToolScope scope, std::optional<QString> teamId) override
    {
        installs.append({scope, teamId});
        if (refuse)
            throw *refuse;
        (scope == ToolScope::team ? teamInstalls : userInstalls).insert(slug, QStringLiteral("inst-") + slug);
        co_return charge;
    }
    QCoro::Task<void> uninstallTool(QString slug, ToolScope scope, std::optional<QString>) override
    {
        (scope == ToolScope::team ? teamInstalls : userInstalls).remove(slug);
        co_return;
    }
    QCoro::Task<QList<ToolConnection>> getConnections(std::optional<QString> teamId) override
    {
        connectionReads.append(teamId);
        co_return connections;
    }
    QCoro::Task<bool> createConnection(QString installationId, QString displayName, QString driver, Json credentials,
                                       Json config, std::optional<QString> returnRoomId) override
    {
        created.append({installationId, displayName, credentials, config});
        if (refuseConnect)
            throw *refuseConnect;
        Json made{{"id", "c-new"}, {"display_name", displayName}, {"method", "http"}, {"tool_slug", "sentry"}};
        (void)driver;
        connections.append(ToolConnection::fromJson(made));
        co_return returnRoomId.has_value();
    }
    QCoro::Task<void> deleteConnection(QString id) override
    {
        connections.removeIf([&](const ToolConnection& c) { return c.id == id; });
        co_return;
    }

    QMap<QString, StoreTool> tools;
    QList<StoreTool> catalog;
    QMap<QString, QString> categories{{QStringLiteral("monitoring"), QStringLiteral("Monitoring")}};
    QMap<QString, QString> userInstalls;
    QMap<QString, QString> teamInstalls;
    QList<ToolConnection> connections;
    struct Created
    {
        QString installationId;
        QString displayName;
        Json credentials;
        Json config;
    };
    QList<Created> created;
    std::optional<BackendApiException> refuseConnect;
    ToolCharge charge;
    std::optional<BackendApiException> refuse;
    bool toolMissing = false;
    bool catalogFails = false;
    bool catalogUnreachable = false; // no answer, as offline
    int catalogReads = 0;

    QStringList toolReads;
    QList<std::pair<ToolScope, std::optional<QString>>> installReads;
    QList<std::pair<ToolScope, std::optional<QString>>> installs;
    QList<std::optional<QString>> connectionReads;
};

} // namespace tolvik::test
