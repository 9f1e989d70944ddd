#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// One installation of the product's GitHub App linked to a workspace. fromJson
// throws RecordFormatError when a text or number key holds another kind.
struct GitHubInstallation
{
    QString id; // the link's id, which unlinking uses
    qint64 installationId = 0;
    QString accountLogin;
    QString accountType = QStringLiteral("User");
    QString repositorySelection = QStringLiteral("all");
    bool suspended = false;

    bool isOrganization() const { return accountType == QLatin1String("Organization"); }
    bool coversAllRepositories() const { return repositorySelection == QLatin1String("all"); }

    static GitHubInstallation fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const GitHubInstallation&) const = default;
};

// The GitHub App of a workspace: whether the backend has one set up at all,
// whether the viewer may link and unlink, and the linked installations.
struct GitHubInstallations
{
    bool configured = false;
    bool canManage = false;
    QList<GitHubInstallation> installations;

    // Anything but a list under "installations" reads as none linked.
    static GitHubInstallations fromJson(const Json& json);
    Json toJson() const;
    GitHubInstallations copyWith(QList<GitHubInstallation> nextInstallations) const;
    // The logins of the installations that are not suspended, in order.
    QStringList liveLogins() const;
    bool operator==(const GitHubInstallations&) const = default;
};

} // namespace tolvik
