#include "providers/connectors/github_repositories_notifier.h"

#include "providers/connectors/github_app_service_provider.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

bool githubRepositoriesAlive(const QPointer<GitHubRepositoriesNotifier>& holder)
{
    return holder && !holder->isDisposed();
}

} // namespace

GitHubRepositoriesNotifier::GitHubRepositoriesNotifier(QString teamId, GitHubAppService& service)
    : StateNotifier(GitHubRepositoriesState{}), _teamId(std::move(teamId)), _service(service)
{
    spawn(search(QString()), "github repositories");
}

GitHubRepositoriesNotifier::~GitHubRepositoriesNotifier()
{
    _debounce.cancel();
}

void GitHubRepositoriesNotifier::onDispose()
{
    _debounce.cancel();
}

void GitHubRepositoriesNotifier::setQuery(QString text)
{
    _debounce.cancel();
    QPointer<GitHubRepositoriesNotifier> self(this);
    _debounce = Scheduler::instance().singleShot(kSearchDebounceMs, [self, text] {
        if (githubRepositoriesAlive(self))
            spawn(self->search(text), "github repository search");
    });
}

QCoro::Task<void> GitHubRepositoriesNotifier::search(QString text)
{
    _debounce.cancel();
    const QString query = text.trimmed();
    const int generation = ++_generation;
    setState(GitHubRepositoriesState{query, {}, std::nullopt, true, false, false});
    QPointer<GitHubRepositoriesNotifier> self(this);
    try {
        const GitHubRepositoryPage page = co_await _service.fetchRepositories(_teamId, query);
        if (githubRepositoriesAlive(self) && self->_generation == generation)
            self->setState(GitHubRepositoriesState{query, page.repositories, page.next, false, false, false});
    } catch (const std::exception&) {
        if (githubRepositoriesAlive(self) && self->_generation == generation)
            self->setState(GitHubRepositoriesState{query, {}, std::nullopt, false, false, true});
    }
}

QCoro::Task<void> GitHubRepositoriesNotifier::loadMore()
{
    const GitHubRepositoriesState start = state();
    if (!start.next || start.loading || start.loadingMore)
        co_return;
    const int generation = _generation;
    setState(GitHubRepositoriesState{start.query, start.repositories, start.next, false, true, false});
    QPointer<GitHubRepositoriesNotifier> self(this);
    try {
        const GitHubRepositoryPage page = co_await _service.fetchRepositories(_teamId, start.query, start.next);
        if (githubRepositoriesAlive(self) && self->_generation == generation) {
            const GitHubRepositoriesState now = self->state();
            self->setState(GitHubRepositoriesState{now.query, now.repositories + page.repositories, page.next, false,
                                                   false, false});
        }
    } catch (const std::exception&) {
        if (githubRepositoriesAlive(self) && self->_generation == generation) {
            const GitHubRepositoriesState now = self->state();
            self->setState(GitHubRepositoriesState{now.query, now.repositories, now.next, false, false, true});
        }
    }
}

QCoro::Task<void> GitHubRepositoriesNotifier::retry()
{
    if (state().repositories.isEmpty() || !state().next)
        co_await search(state().query);
    else
        co_await loadMore();
}

const FamilyProvider<GitHubRepositoriesNotifier, QString> githubWorkspaceRepositoriesProvider{
    "githubWorkspaceRepositoriesProvider",
    [](StateContainer& container, const QString& teamId) {
        return std::make_unique<GitHubRepositoriesNotifier>(teamId, *container.read(githubAppServiceProvider).state());
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
