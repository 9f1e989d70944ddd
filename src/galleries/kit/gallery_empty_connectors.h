#pragma once

#include "models/connectors/connector_accounts.h"
#include "models/connectors/store_tool.h"
#include "services/connectors/mcp_service.h"
#include "services/marketplace/marketplace_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A workspace with no MCP servers, for galleries whose page lists them but shows none.
class GalleryNoMcpServers final : public McpService
{
public:
    QCoro::Task<QList<McpServer>> listServers(QString) override { co_return QList<McpServer>{}; }
};

// A store with no tools and no connections, for galleries whose page reads it but shows none.
class GalleryEmptyStore final : public MarketplaceService
{
public:
    QCoro::Task<QList<StoreTool>> getToolCatalog() override { co_return QList<StoreTool>{}; }
    QCoro::Task<QList<ToolConnection>> getConnections(std::optional<QString>) override
    {
        co_return QList<ToolConnection>{};
    }
};

} // namespace tolvik
