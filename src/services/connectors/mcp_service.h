#pragma once

#include "models/connectors/connector_accounts.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

// A workspace's custom MCP servers. Failures reach the caller as they are
// (BackendApiException, JsonFormatError, RecordFormatError).
class McpService
{
protected:
    // Signed out: for fakes that answer themselves.
    McpService() = default;

public:
    // Speaking through `client` (an account's, signed with its tokens).
    explicit McpService(BackendJsonClient client) : _client(std::move(client)) {}
    virtual ~McpService() = default;
    McpService(const McpService&) = delete;
    McpService& operator=(const McpService&) = delete;

    [[nodiscard]] virtual QCoro::Task<QList<McpServer>> listServers(QString teamId);
    // The key goes along only when given, its header name only with a key.
    // Values are sent as given: the add-server panel trims and checks them.
    [[nodiscard]] virtual QCoro::Task<McpServer> connectServer(QString apiKey, QString apiKeyHeader,
                                                               QString serverName, QString teamId,
                                                               QString serverUrl);
    [[nodiscard]] virtual QCoro::Task<void> disconnectServer(McpServer server);

private:
    BackendJsonClient _client = BackendJsonClient::signedOut();
};

} // namespace tolvik
