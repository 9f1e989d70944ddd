#include "services/connectors/connectors_service.h"

#include "models/common/record_json_lists.h"
#include "utils/json/json.h"

namespace tolvik {

QCoro::Task<QList<ConnectorTool>> ConnectorsService::connectorTools(QString connectorId)
{
    const QString path = QStringLiteral("/connectors/") + BackendJsonClient::pathPart(connectorId) + QStringLiteral("/tools");
    const Json reply = jsonObject(co_await _client.get(path));
    co_return record_json::objectList(reply, "tools", &ConnectorTool::fromJson);
}

} // namespace tolvik
