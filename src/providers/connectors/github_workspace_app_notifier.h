#pragma once

#include "models/connectors/github_installations.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

class GitHubAppService;

struct GitHubWorkspaceAppState
{
    std::optional<GitHubInstallations> data; // once known, never none again
    bool refreshing = false;
    bool refreshFailed = false; // `data` still holds the last known links
    bool installing = false;
    bool linking = false;
    QSet<QString> unlinking; // link ids

    bool operator==(const GitHubWorkspaceAppState&) const = default;
};

// A workspace's linked GitHub App installations: cached copy first, then the
// backend's. The install and link addresses go back to the caller, which
// opens them.
class GitHubWorkspaceAppNotifier final : public StateNotifier<GitHubWorkspaceAppState>
{
public:
    GitHubWorkspaceAppNotifier(QString teamId, GitHubAppService& service);

    const QString& teamId() const { return _teamId; }
    // Never fails; one at a time (a second call while one runs returns at once).
    [[nodiscard]] QCoro::Task<void> refreshInstallations();
    [[nodiscard]] QCoro::Task<QString> installUrl();
    [[nodiscard]] QCoro::Task<QString> linkUrl(QString account);
    [[nodiscard]] QCoro::Task<void> unlink(QString linkId);

private:
    [[nodiscard]] QCoro::Task<void> start();

    QString _teamId;
    GitHubAppService& _service;
};

// Keyed by team id; dropped when unwatched.
extern const FamilyProvider<GitHubWorkspaceAppNotifier, QString> githubWorkspaceAppProvider;

} // namespace tolvik
