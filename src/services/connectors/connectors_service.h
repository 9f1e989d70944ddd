#pragma once

#include "models/connectors/connector_tool.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

// The tools one connector offers, with their approval choices.
class ConnectorsService
{
protected:
    // Signed out: for fakes that answer themselves.
    ConnectorsService() = default;

public:
    // Speaking through `client` (an account's, signed with its tokens).
    explicit ConnectorsService(BackendJsonClient client) : _client(std::move(client)) {}
    virtual ~ConnectorsService() = default;
    ConnectorsService(const ConnectorsService&) = delete;
    ConnectorsService& operator=(const ConnectorsService&) = delete;

    // A provider id ("github") or "mcp:" and a server id, sent as one segment.
    [[nodiscard]] virtual QCoro::Task<QList<ConnectorTool>> connectorTools(QString connectorId);

private:
    BackendJsonClient _client = BackendJsonClient::signedOut();
};

} // namespace tolvik
