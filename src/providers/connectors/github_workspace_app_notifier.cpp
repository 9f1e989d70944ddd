#include "providers/connectors/github_workspace_app_notifier.h"

#include "providers/connectors/github_app_service_provider.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

bool githubAppAlive(const QPointer<GitHubWorkspaceAppNotifier>& holder)
{
    return holder && !holder->isDisposed();
}

} // namespace

GitHubWorkspaceAppNotifier::GitHubWorkspaceAppNotifier(QString teamId, GitHubAppService& service)
    : StateNotifier(GitHubWorkspaceAppState{}), _teamId(std::move(teamId)), _service(service)
{
    spawn(start(), "github workspace app");
}

QCoro::Task<void> GitHubWorkspaceAppNotifier::start()
{
    if (std::optional<GitHubInstallations> cached = _service.readCache(_teamId); cached && !state().data) {
        update([&](GitHubWorkspaceAppState s) {
            s.data = std::move(cached);
            return s;
        });
    }
    co_await refreshInstallations();
}

QCoro::Task<void> GitHubWorkspaceAppNotifier::refreshInstallations()
{
    if (isDisposed() || state().refreshing)
        co_return;
    update([](GitHubWorkspaceAppState s) {
        s.refreshing = true;
        return s;
    });
    QPointer<GitHubWorkspaceAppNotifier> self(this);
    GitHubAppService& service = _service;
    const QString teamId = _teamId;
    try {
        const GitHubInstallations fetched = co_await service.fetchInstallations(teamId);
        if (!githubAppAlive(self))
            co_return;
        self->update([&](GitHubWorkspaceAppState s) {
            s.data = fetched;
            s.refreshing = false;
            s.refreshFailed = false;
            return s;
        });
        service.writeCache(teamId, fetched);
    } catch (const std::exception&) {
        if (githubAppAlive(self)) {
            self->update([](GitHubWorkspaceAppState s) {
                s.refreshing = false;
                s.refreshFailed = true;
                return s;
            });
        }
    }
}

QCoro::Task<QString> GitHubWorkspaceAppNotifier::installUrl()
{
    update([](GitHubWorkspaceAppState s) {
        s.installing = true;
        return s;
    });
    QPointer<GitHubWorkspaceAppNotifier> self(this);
    std::exception_ptr failure;
    QString url;
    try {
        url = co_await _service.installUrl(_teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (githubAppAlive(self)) {
        self->update([](GitHubWorkspaceAppState s) {
            s.installing = false;
            return s;
        });
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return url;
}

QCoro::Task<QString> GitHubWorkspaceAppNotifier::linkUrl(QString account)
{
    update([](GitHubWorkspaceAppState s) {
        s.linking = true;
        return s;
    });
    QPointer<GitHubWorkspaceAppNotifier> self(this);
    std::exception_ptr failure;
    QString url;
    try {
        url = co_await _service.linkUrl(_teamId, std::move(account));
    } catch (...) {
        failure = std::current_exception();
    }
    if (githubAppAlive(self)) {
        self->update([](GitHubWorkspaceAppState s) {
            s.linking = false;
            return s;
        });
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return url;
}

QCoro::Task<void> GitHubWorkspaceAppNotifier::unlink(QString linkId)
{
    update([&](GitHubWorkspaceAppState s) {
        s.unlinking.insert(linkId);
        return s;
    });
    QPointer<GitHubWorkspaceAppNotifier> self(this);
    GitHubAppService& service = _service;
    const QString teamId = _teamId;
    std::exception_ptr failure;
    try {
        co_await service.unlink(teamId, linkId);
        if (githubAppAlive(self) && self->state().data) {
            QList<GitHubInstallation> kept;
            for (const GitHubInstallation& installation : self->state().data->installations) {
                if (installation.id != linkId)
                    kept.append(installation);
            }
            const GitHubInstallations next = self->state().data->copyWith(std::move(kept));
            self->update([&](GitHubWorkspaceAppState s) {
                s.data = next;
                return s;
            });
            service.writeCache(teamId, next);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (githubAppAlive(self)) {
        self->update([&](GitHubWorkspaceAppState s) {
            s.unlinking.remove(linkId);
            return s;
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

const FamilyProvider<GitHubWorkspaceAppNotifier, QString> githubWorkspaceAppProvider{
    "githubWorkspaceAppProvider",
    [](StateContainer& container, const QString& teamId) {
        return std::make_unique<GitHubWorkspaceAppNotifier>(teamId, *container.read(githubAppServiceProvider).state());
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
