#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

namespace tolvik {

// One installation of the workspace's GitHub app.
struct GitHubInstallation
{
    QString id;
    QString installationId;
    QString accountLogin;
    QString accountType = QStringLiteral("User");
    QString repositorySelection = QStringLiteral("all");
    bool suspended = false;

    static GitHubInstallation fromJson(const Json& json);
    bool operator==(const GitHubInstallation&) const = default;
};

// The GitHub app of a workspace: whether it is set up, whether the user may
// manage it, and where it is installed.
struct GitHubInstallations
{
    bool configured = false;
    bool canManage = false;
    QList<GitHubInstallation> installations;

    // Anything but a list under "installations" gives none.
    static GitHubInstallations fromJson(const Json& json);
    bool operator==(const GitHubInstallations&) const = default;
};

} // namespace tolvik
