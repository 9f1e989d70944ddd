#pragma once

#include "models/connectors/github_repositories.h"
#include "providers/state/provider.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class GitHubAppService;

struct GitHubRepositoriesState
{
    QString query; // trimmed
    QList<GitHubRepository> repositories;
    std::optional<QString> next;
    bool loading = true;
    bool loadingMore = false;
    bool failed = false;

    bool operator==(const GitHubRepositoriesState&) const = default;
};

// The repositories a workspace's installations expose, searched and paged.
// Only the newest search lands; one following page at a time. Never fails.
class GitHubRepositoriesNotifier final : public StateNotifier<GitHubRepositoriesState>
{
public:
    static constexpr qint64 kSearchDebounceMs = 300;

    GitHubRepositoriesNotifier(QString teamId, GitHubAppService& service);
    ~GitHubRepositoriesNotifier() override;

    const QString& teamId() const { return _teamId; }
    [[nodiscard]] QCoro::Task<void> search(QString text);
    // Searches 300 ms after the last call.
    void setQuery(QString text);
    [[nodiscard]] QCoro::Task<void> loadMore();
    // The first page again when nothing or everything is loaded, else the next.
    [[nodiscard]] QCoro::Task<void> retry();

protected:
    void onDispose() override;

private:
    QString _teamId;
    GitHubAppService& _service;
    int _generation = 0;
    TimerHandle _debounce;
};

// Keyed by team id; dropped when unwatched. Starts with the empty search.
extern const FamilyProvider<GitHubRepositoriesNotifier, QString> githubWorkspaceRepositoriesProvider;

} // namespace tolvik
