#include "services/connectors/workspace_channels_service.h"

#include "models/common/record_json.h"
#include "services/backend/backend_json_client.h"

namespace tolvik {

namespace {

QString workspaceConnectionPath(const QString& teamId, const QString& vendor)
{
    return QStringLiteral("/teams/") + BackendJsonClient::pathPart(teamId) + QStringLiteral("/connections/")
        + BackendJsonClient::pathPart(vendor);
}

Json workspaceMirrorBody(const std::optional<QString>& roomId)
{
    Json body = Json::object();
    body["room_id"] = record_json::textOrNull(roomId);
    return body;
}

} // namespace

WorkspaceChannelsService& WorkspaceChannelsService::instance()
{
    static WorkspaceChannelsService service;
    return service;
}

QCoro::Task<WorkspaceConnection> WorkspaceChannelsService::fetchConnection(QString teamId, QString vendor)
{
    const QString path = workspaceConnectionPath(teamId, vendor);
    const BackendJsonClient client;
    const Json answer = co_await client.get(path);
    co_return WorkspaceConnection::fromJson(jsonObject(answer));
}

QCoro::Task<WorkspaceVendorChannels> WorkspaceChannelsService::fetchChannels(QString teamId, QString vendor)
{
    const QString path = workspaceConnectionPath(teamId, vendor) + QStringLiteral("/channels");
    const BackendJsonClient client;
    const Json answer = co_await client.get(path);
    co_return WorkspaceVendorChannels::fromJson(jsonObject(answer));
}

QCoro::Task<ChannelMirrorAnswer> WorkspaceChannelsService::mirrorChannel(QString teamId, QString vendor,
                                                                       QString channelId,
                                                                       std::optional<QString> roomId)
{
    const QString path = workspaceConnectionPath(teamId, vendor) + QStringLiteral("/channels/")
        + BackendJsonClient::pathPart(channelId) + QStringLiteral("/mirror");
    const BackendJsonClient client;
    const Json answer = co_await client.put(path, workspaceMirrorBody(roomId));
    ChannelMirrorAnswer result;
    if (answer.is_object())
        result.effect = record_json::optionalText(answer, "effect");
    co_return result;
}

} // namespace tolvik
