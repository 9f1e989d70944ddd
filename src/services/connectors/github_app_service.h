#pragma once

#include "models/connectors/github_installations.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// The workspace's GitHub app as the backend knows it. Failures reach the
// caller as the backend client's errors.
class GitHubAppService
{
public:
    virtual ~GitHubAppService() = default;

    // Process-wide, created on first use.
    static GitHubAppService& instance();

    // GET "/api/v1/github/installations?team_id=<team>".
    [[nodiscard]] virtual QCoro::Task<GitHubInstallations> fetchInstallations(QString teamId);
};

} // namespace tolvik
