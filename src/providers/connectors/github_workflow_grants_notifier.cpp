#include "providers/connectors/github_workflow_grants_notifier.h"

#include "providers/connectors/github_app_service_provider.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

bool githubGrantsAlive(const QPointer<GitHubWorkflowGrantsNotifier>& holder)
{
    return holder && !holder->isDisposed();
}

} // namespace

GitHubWorkflowGrantsNotifier::GitHubWorkflowGrantsNotifier(QString teamId, GitHubAppService& service)
    : StateNotifier(GitHubWorkflowGrantsState{}), _teamId(std::move(teamId)), _service(service)
{
    spawn(start(), "github workflow grants");
}

QCoro::Task<void> GitHubWorkflowGrantsNotifier::start()
{
    if (std::optional<GitHubWorkflowGrants> cached = _service.readGrantsCache(_teamId); cached && !state().data) {
        update([&](GitHubWorkflowGrantsState s) {
            s.data = std::move(cached);
            return s;
        });
    }
    co_await refreshGrants();
}

QCoro::Task<void> GitHubWorkflowGrantsNotifier::refreshGrants()
{
    if (isDisposed() || state().refreshing)
        co_return;
    update([](GitHubWorkflowGrantsState s) {
        s.refreshing = true;
        return s;
    });
    QPointer<GitHubWorkflowGrantsNotifier> self(this);
    GitHubAppService& service = _service;
    const QString teamId = _teamId;
    try {
        const GitHubWorkflowGrants fetched = co_await service.fetchWorkflowGrants(teamId);
        if (!githubGrantsAlive(self))
            co_return;
        self->update([&](GitHubWorkflowGrantsState s) {
            s.data = fetched;
            s.refreshing = false;
            s.refreshFailed = false;
            return s;
        });
        service.writeGrantsCache(teamId, fetched);
    } catch (const std::exception&) {
        if (githubGrantsAlive(self)) {
            self->update([](GitHubWorkflowGrantsState s) {
                s.refreshing = false;
                s.refreshFailed = true;
                return s;
            });
        }
    }
}

QCoro::Task<void> GitHubWorkflowGrantsNotifier::save(QString repo, QString workflow, bool unattended)
{
    QPointer<GitHubWorkflowGrantsNotifier> self(this);
    const GitHubWorkflowGrant stored =
        co_await _service.putWorkflowGrant(_teamId, std::move(repo), std::move(workflow), unattended);
    if (githubGrantsAlive(self))
        self->upsert(stored);
}

void GitHubWorkflowGrantsNotifier::upsert(const GitHubWorkflowGrant& stored)
{
    if (!state().data)
        return;
    QList<GitHubWorkflowGrant> grants = state().data->grants;
    bool replaced = false;
    for (GitHubWorkflowGrant& grant : grants) {
        if (grant.samePermissionAs(stored)) {
            grant = stored;
            replaced = true;
        }
    }
    if (!replaced)
        grants.append(stored);
    commit(std::move(grants));
}

void GitHubWorkflowGrantsNotifier::commit(QList<GitHubWorkflowGrant> grants)
{
    const GitHubWorkflowGrants next = state().data->copyWith(std::move(grants));
    update([&](GitHubWorkflowGrantsState s) {
        s.data = next;
        return s;
    });
    _service.writeGrantsCache(_teamId, next);
}

QCoro::Task<void> GitHubWorkflowGrantsNotifier::setUnattended(GitHubWorkflowGrant grant, bool unattended)
{
    update([&](GitHubWorkflowGrantsState s) {
        s.busy.insert(grant.id);
        return s;
    });
    QPointer<GitHubWorkflowGrantsNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await save(grant.repo, grant.workflow, unattended);
    } catch (...) {
        failure = std::current_exception();
    }
    if (githubGrantsAlive(self)) {
        self->update([&](GitHubWorkflowGrantsState s) {
            s.busy.remove(grant.id);
            return s;
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> GitHubWorkflowGrantsNotifier::remove(QString grantId)
{
    update([&](GitHubWorkflowGrantsState s) {
        s.busy.insert(grantId);
        return s;
    });
    QPointer<GitHubWorkflowGrantsNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await _service.deleteWorkflowGrant(_teamId, grantId);
        if (githubGrantsAlive(self) && self->state().data) {
            QList<GitHubWorkflowGrant> kept;
            for (const GitHubWorkflowGrant& grant : self->state().data->grants) {
                if (grant.id != grantId)
                    kept.append(grant);
            }
            self->commit(std::move(kept));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (githubGrantsAlive(self)) {
        self->update([&](GitHubWorkflowGrantsState s) {
            s.busy.remove(grantId);
            return s;
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

const FamilyProvider<GitHubWorkflowGrantsNotifier, QString> githubWorkflowGrantsProvider{
    "githubWorkflowGrantsProvider",
    [](StateContainer& container, const QString& teamId) {
        return std::make_unique<GitHubWorkflowGrantsNotifier>(teamId, *container.read(githubAppServiceProvider).state());
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
