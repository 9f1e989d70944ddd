#pragma once

#include "models/admin/server_admin.h"
#include "models/teams/workspace_settings_records.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What the signed-in user is on this server. Only the JSON literal true counts.
struct ServerStanding
{
    bool isServerAdmin = false;
    bool isServerOwner = false;

    static ServerStanding fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ServerStanding&) const = default;
};

// The server's admins, and owner e-mails whose people have not signed up yet.
// Reading throws RecordFormatError when an admin is not an object.
struct ServerAdminsList
{
    QList<ServerAdmin> admins;
    QStringList unclaimedOwnerEmails;

    static ServerAdminsList fromJson(const Json& json);
    Json toJson() const;
    // The list without every admin of that id; the e-mails stay.
    ServerAdminsList without(const QString& userId) const;
    bool operator==(const ServerAdminsList&) const = default;
};

// One page of the server's workspaces with this month's AI spend. Each
// workspace gets the page's "month" unless it carries its own.
struct ServerWorkspacesPage
{
    QList<WorkspaceAiLimit> workspaces;
    std::optional<QString> nextCursor;

    static ServerWorkspacesPage fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ServerWorkspacesPage&) const = default;
};

// One change in the server's audit log.
struct ServerAuditEntry
{
    QString id;
    std::optional<QString> actorId; // none: the server made the change
    QString action;
    QString entityType;
    std::optional<QString> entityId;
    Json detail = Json::object();
    Instant createdAt; // the epoch when absent or unreadable

    static ServerAuditEntry fromJson(const Json& json);
    Json toJson() const;
    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const ServerAuditEntry&) const;
};

using ServerAuditNames = QMap<QString, std::optional<QString>>;

// One page of the audit log, with the names of the people and workspaces it
// refers to. Texts of another type make the page unreadable.
struct ServerAuditPage
{
    QList<ServerAuditEntry> entries;
    ServerAuditNames names;
    std::optional<QString> nextCursor;

    static ServerAuditPage fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ServerAuditPage&) const = default;
};

} // namespace tolvik
