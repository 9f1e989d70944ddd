#include "models/connectors/connector_accounts.h"

#include "models/common/record_json_lists.h"
#include "utils/json/json.h"

namespace tolvik {

OAuthAccount OAuthAccount::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::textForm(json, "id"), rj::textForm(json, "provider"), rj::optionalText(json, "account_label"),
            rj::optionalText(json, "team_id"), rj::optionalText(json, "invalid_at")};
}

Json OAuthAccount::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["provider"] = provider.toStdString();
    json["account_label"] = record_json::textOrNull(accountLabel);
    json["team_id"] = record_json::textOrNull(teamId);
    json["invalid_at"] = record_json::textOrNull(invalidAt);
    return json;
}

McpServer McpServer::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::textForm(json, "id"),
            rj::textForm(json, "team_id"),
            rj::textForm(json, "server_name"),
            rj::textForm(json, "server_url"),
            rj::wholeNumber(json, "tool_count"),
            rj::optionalText(json, "last_error"),
            rj::optionalText(json, "embed_id"),
            rj::optionalText(json, "embed_name")};
}

Json McpServer::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["team_id"] = teamId.toStdString();
    json["server_name"] = serverName.toStdString();
    json["server_url"] = serverUrl.toStdString();
    json["tool_count"] = toolCount;
    json["last_error"] = record_json::textOrNull(lastError);
    json["embed_id"] = record_json::textOrNull(embedId);
    json["embed_name"] = record_json::textOrNull(embedName);
    return json;
}

WorkspaceConnection WorkspaceConnection::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    WorkspaceConnection connection;
    connection.vendor = rj::textForm(json, "vendor");
    connection.teamId = rj::textForm(json, "team_id");
    connection.connected = rj::trueOnly(json, "connected");
    connection.needsReconnect = rj::trueOnly(json, "needs_reconnect");
    connection.accountLabel = rj::optionalText(json, "account_label");
    connection.connectedAt = rj::optionalText(json, "connected_at");
    if (const Json* parts = rj::optionalList(json, "parts"))
        for (const Json& part : *parts)
            connection.parts.append(displayText(part));
    return connection;
}

Json WorkspaceConnection::toJson() const
{
    Json json = Json::object();
    json["vendor"] = vendor.toStdString();
    json["team_id"] = teamId.toStdString();
    json["connected"] = connected;
    json["needs_reconnect"] = needsReconnect;
    json["account_label"] = record_json::textOrNull(accountLabel);
    json["connected_at"] = record_json::textOrNull(connectedAt);
    json["parts"] = record_json::textList(parts);
    return json;
}

QString WorkspaceConnection::providerOf(const QString& vendor)
{
    return vendor == QLatin1String("linear") ? QStringLiteral("linear_app") : vendor + QStringLiteral("_app");
}

WorkspaceVendorTeam WorkspaceVendorTeam::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::textForm(json, "id"), rj::optionalText(json, "key"), rj::optionalText(json, "name"),
            rj::optionalText(json, "group_id"), rj::trueOnly(json, "home")};
}

Json WorkspaceVendorTeam::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["key"] = record_json::textOrNull(key);
    json["name"] = record_json::textOrNull(name);
    json["group_id"] = record_json::textOrNull(groupId);
    json["home"] = home;
    return json;
}

QString WorkspaceVendorTeam::displayName() const
{
    return name.value_or(key.value_or(id));
}

WorkspaceVendorTeam WorkspaceVendorTeam::filedIn(const std::optional<QString>& group) const
{
    WorkspaceVendorTeam copy = *this;
    copy.groupId = group;
    return copy;
}

WorkspaceVendorTeams WorkspaceVendorTeams::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::textForm(json, "vendor"), rj::textForm(json, "team_id"),
            rj::objectList(json, "teams", WorkspaceVendorTeam::fromJson)};
}

Json WorkspaceVendorTeams::toJson() const
{
    Json json = Json::object();
    json["vendor"] = vendor.toStdString();
    json["team_id"] = teamId.toStdString();
    json["teams"] = record_json::listJson(teams);
    return json;
}

std::optional<WorkspaceVendorTeam> WorkspaceVendorTeams::home() const
{
    for (const WorkspaceVendorTeam& team : teams)
        if (team.home)
            return team;
    return std::nullopt;
}

WorkspaceVendorTeams WorkspaceVendorTeams::withHome(const QString& vendorTeamId) const
{
    WorkspaceVendorTeams copy = *this;
    for (WorkspaceVendorTeam& team : copy.teams)
        team.home = team.id == vendorTeamId;
    return copy;
}

WorkspaceVendorTeams WorkspaceVendorTeams::withTeam(const WorkspaceVendorTeam& replacement) const
{
    WorkspaceVendorTeams copy = *this;
    for (WorkspaceVendorTeam& team : copy.teams)
        if (team.id == replacement.id)
            team = replacement;
    return copy;
}

WorkspaceVendorChannel WorkspaceVendorChannel::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::textForm(json, "id"), rj::textForm(json, "name"), rj::optionalText(json, "room_id")};
}

Json WorkspaceVendorChannel::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["room_id"] = record_json::textOrNull(roomId);
    return json;
}

WorkspaceVendorChannel WorkspaceVendorChannel::mirroredInto(const std::optional<QString>& room) const
{
    WorkspaceVendorChannel copy = *this;
    copy.roomId = room;
    return copy;
}

WorkspaceVendorChannels WorkspaceVendorChannels::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    return {rj::textForm(json, "vendor"), rj::textForm(json, "team_id"),
            rj::objectList(json, "channels", WorkspaceVendorChannel::fromJson)};
}

Json WorkspaceVendorChannels::toJson() const
{
    Json json = Json::object();
    json["vendor"] = vendor.toStdString();
    json["team_id"] = teamId.toStdString();
    json["channels"] = record_json::listJson(channels);
    return json;
}

WorkspaceVendorChannels WorkspaceVendorChannels::withChannels(const QList<WorkspaceVendorChannel>& updated) const
{
    WorkspaceVendorChannels copy = *this;
    for (WorkspaceVendorChannel& channel : copy.channels) {
        for (const WorkspaceVendorChannel& update : updated) {
            if (update.id == channel.id) {
                channel = update;
                break;
            }
        }
    }
    return copy;
}

} // namespace tolvik
