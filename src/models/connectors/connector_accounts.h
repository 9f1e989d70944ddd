#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What the user and the active workspace have connected outside. Every
// fromJson throws RecordFormatError on an optional text of another type or a
// value that is not an object; toJson writes every key, null for none.

// One account the user connected through OAuth.
struct OAuthAccount
{
    QString id;
    QString provider; // catalog provider id
    std::optional<QString> accountLabel;
    std::optional<QString> teamId;    // none for a personal account
    std::optional<QString> invalidAt; // as received; set when the provider refuses it

    static OAuthAccount fromJson(const Json& json);
    Json toJson() const;
    bool isGoogle() const { return id.startsWith(QLatin1String("google:")); }
    bool operator==(const OAuthAccount&) const = default;
};

// A remote MCP server registered with the backend for a workspace.
struct McpServer
{
    QString id;
    QString teamId;
    QString serverName;
    QString serverUrl;
    qint64 toolCount = 0;
    std::optional<QString> lastError;
    std::optional<QString> embedId; // the website embed it is tied to
    std::optional<QString> embedName;

    static McpServer fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const McpServer&) const = default;
};

// The active workspace's link to one vendor workspace.
struct WorkspaceConnection
{
    QString vendor; // "slack", "linear", "notion"
    QString teamId;
    bool connected = false;
    bool needsReconnect = false;
    std::optional<QString> accountLabel;
    std::optional<QString> connectedAt; // as received
    QStringList parts;

    static WorkspaceConnection fromJson(const Json& json);
    Json toJson() const;
    // The OAuth provider key of a vendor ("linear" -> "linear_app").
    static QString providerOf(const QString& vendor);
    bool operator==(const WorkspaceConnection&) const = default;
};

struct WorkspaceVendorTeam
{
    QString id;
    std::optional<QString> key;
    std::optional<QString> name;
    std::optional<QString> groupId; // the group of this workspace it is filed in
    bool home = false;              // its work lands in the workspace itself

    static WorkspaceVendorTeam fromJson(const Json& json);
    Json toJson() const;
    QString displayName() const;
    WorkspaceVendorTeam filedIn(const std::optional<QString>& group) const;
    bool operator==(const WorkspaceVendorTeam&) const = default;
};

struct WorkspaceVendorTeams
{
    QString vendor;
    QString teamId;
    QList<WorkspaceVendorTeam> teams;

    static WorkspaceVendorTeams fromJson(const Json& json);
    Json toJson() const;
    std::optional<WorkspaceVendorTeam> home() const;
    // Home set exactly on the team with that id; an unknown id clears every mark.
    WorkspaceVendorTeams withHome(const QString& vendorTeamId) const;
    // Entries with the argument's id replaced, in place.
    WorkspaceVendorTeams withTeam(const WorkspaceVendorTeam& team) const;
    bool operator==(const WorkspaceVendorTeams&) const = default;
};

struct WorkspaceVendorChannel
{
    QString id;
    QString name;
    std::optional<QString> roomId; // the room it is mirrored into

    static WorkspaceVendorChannel fromJson(const Json& json);
    Json toJson() const;
    WorkspaceVendorChannel mirroredInto(const std::optional<QString>& room) const;
    bool operator==(const WorkspaceVendorChannel&) const = default;
};

struct WorkspaceVendorChannels
{
    QString vendor;
    QString teamId;
    QList<WorkspaceVendorChannel> channels;

    static WorkspaceVendorChannels fromJson(const Json& json);
    Json toJson() const;
    // Existing channels replaced by the first update with their id; new ones are not added.
    WorkspaceVendorChannels withChannels(const QList<WorkspaceVendorChannel>& updated) const;
    bool operator==(const WorkspaceVendorChannels&) const = default;
};

} // namespace tolvik
