#include "providers/connectors/github_identity_notifier.h"

#include "models/connectors/github_names.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

bool githubIdentityAlive(const QPointer<GitHubIdentityNotifier>& holder)
{
    return holder && !holder->isDisposed();
}

} // namespace

GitHubIdentityNotifier::GitHubIdentityNotifier(QString userId, GitHubAppService& service)
    : StateNotifier(GitHubIdentityState{}), _userId(std::move(userId)), _service(service)
{
    spawn(start(), "github identity");
}

QCoro::Task<void> GitHubIdentityNotifier::start()
{
    QPointer<GitHubIdentityNotifier> self(this);
    GitHubAppService& service = _service;
    const QString userId = _userId;
    if (const std::optional<GitHubIdentity> cached = service.readIdentityCache(userId); cached && !state().identity)
        setState(GitHubIdentityState{cached, state().saving});
    try {
        const GitHubIdentity fetched = co_await service.fetchIdentity();
        if (!githubIdentityAlive(self) || self->_saveStarted)
            co_return;
        self->setState(GitHubIdentityState{fetched, false});
        service.writeIdentityCache(userId, fetched);
    } catch (const std::exception&) {
        // Quiet: the cached copy, if any, stays.
    }
}

QCoro::Task<void> GitHubIdentityNotifier::save(QString typed)
{
    const QString login = normalizeGitHubLogin(typed);
    if (!login.isEmpty() && !isValidGitHubLogin(login))
        throw GitHubRequestError(QStringLiteral("That is not a valid GitHub username."));
    _saveStarted = true;
    setState(GitHubIdentityState{state().identity, true});
    QPointer<GitHubIdentityNotifier> self(this);
    GitHubAppService& service = _service;
    const QString userId = _userId;
    std::exception_ptr failure;
    try {
        // Named: a conditional temporary inside co_await is destroyed twice by GCC 12.
        std::optional<QString> sent;
        if (!login.isEmpty())
            sent = login;
        const GitHubIdentity saved = co_await service.setLogin(std::move(sent));
        if (githubIdentityAlive(self)) {
            self->setState(GitHubIdentityState{saved, false});
            service.writeIdentityCache(userId, saved);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (githubIdentityAlive(self) && self->state().saving)
        self->setState(GitHubIdentityState{self->state().identity, false});
    if (failure)
        std::rethrow_exception(failure);
}

const FamilyProvider<GitHubIdentityNotifier, QString> githubIdentityProvider{
    "githubIdentityProvider",
    [](StateContainer& container, const QString& userId) {
        return std::make_unique<GitHubIdentityNotifier>(userId, *container.read(githubAppServiceProvider).state());
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
