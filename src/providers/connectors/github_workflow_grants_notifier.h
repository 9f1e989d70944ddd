#pragma once

#include "models/connectors/github_workflow_grants.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

class GitHubAppService;

struct GitHubWorkflowGrantsState
{
    std::optional<GitHubWorkflowGrants> data;
    bool refreshing = false;
    bool refreshFailed = false;
    QSet<QString> busy; // grant ids being changed or removed

    bool operator==(const GitHubWorkflowGrantsState&) const = default;
};

// A workspace's workflow grants: cached copy first, then the backend's. A
// change shows once the backend has answered; a stored grant replaces every
// entry of the same permission or is appended.
class GitHubWorkflowGrantsNotifier final : public StateNotifier<GitHubWorkflowGrantsState>
{
public:
    GitHubWorkflowGrantsNotifier(QString teamId, GitHubAppService& service);

    const QString& teamId() const { return _teamId; }
    // Never fails; one at a time.
    [[nodiscard]] QCoro::Task<void> refreshGrants();
    [[nodiscard]] QCoro::Task<void> save(QString repo, QString workflow, bool unattended);
    [[nodiscard]] QCoro::Task<void> setUnattended(GitHubWorkflowGrant grant, bool unattended);
    [[nodiscard]] QCoro::Task<void> remove(QString grantId);

private:
    [[nodiscard]] QCoro::Task<void> start();
    void upsert(const GitHubWorkflowGrant& stored);
    void commit(QList<GitHubWorkflowGrant> grants);

    QString _teamId;
    GitHubAppService& _service;
};

// Keyed by team id; dropped when unwatched.
extern const FamilyProvider<GitHubWorkflowGrantsNotifier, QString> githubWorkflowGrantsProvider;

} // namespace tolvik
