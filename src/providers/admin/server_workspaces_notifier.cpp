#include "providers/admin/server_admin_notifiers.h"

#include "providers/state/state_container.h"
#include "services/admin/server_admins_service.h"
#include "services/auth_http/api_error_message.h"
#include "utils/async/spawn.h"

#include <exception>

namespace tolvik {

// Workspaces

ServerWorkspacesNotifier::ServerWorkspacesNotifier(StateContainer& container)
    : StateNotifier(ServerWorkspacesState{}), ServerAdminHolder(container)
{
}

void ServerWorkspacesNotifier::setOwner(std::optional<QString> userId)
{
    if (takeOwner(std::move(userId)))
        setState(ServerWorkspacesState{});
}

QCoro::Task<void> ServerWorkspacesNotifier::load(QString query)
{
    if (!_userId)
        co_return;
    const QString userId = *_userId;
    const quint64 generation = _generation;
    QPointer<ServerWorkspacesNotifier> self(this);
    ServerAdminsService* admins = &service();
    ServerWorkspacesState next = state();
    if (query != next.query) {
        next.workspaces.reset();
        next.cursor.reset();
    }
    next.query = query;
    next.loading = true;
    next.error.reset();
    setState(next);
    // Only the unfiltered first page is cached.
    if (query.isEmpty() && !state().workspaces) {
        if (std::optional<ServerWorkspacesPage> cached = admins->readWorkspaces(userId); cached && !state().workspaces) {
            ServerWorkspacesState shown = state();
            shown.workspaces = cached->workspaces;
            shown.cursor = cached->nextCursor;
            setState(shown);
        }
    }
    std::optional<QString> failure;
    ServerWorkspacesPage page;
    try {
        page = co_await admins->listWorkspaces(query);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || !self->current(generation, query))
        co_return;
    ServerWorkspacesState after = self->state();
    after.loading = false;
    if (failure) {
        after.error = failure;
        self->setState(after);
        co_return;
    }
    after.workspaces = page.workspaces;
    after.cursor = page.nextCursor;
    self->setState(after);
    if (query.isEmpty())
        admins->writeWorkspaces(userId, page);
}

QCoro::Task<void> ServerWorkspacesNotifier::loadMore()
{
    if (!_userId || !state().cursor || state().loadingMore)
        co_return;
    const quint64 generation = _generation;
    const QString query = state().query;
    const QString cursor = *state().cursor;
    QPointer<ServerWorkspacesNotifier> self(this);
    ServerAdminsService* admins = &service();
    ServerWorkspacesState next = state();
    next.loadingMore = true;
    next.error.reset();
    setState(next);
    std::optional<QString> failure;
    ServerWorkspacesPage page;
    try {
        page = co_await admins->listWorkspaces(query, cursor);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || self->isDisposed() || !self->isCurrent(generation))
        co_return;
    ServerWorkspacesState after = self->state();
    if (self->current(generation, query)) {
        if (failure) {
            after.error = failure;
        } else {
            QList<WorkspaceAiLimit> all = after.workspaces.value_or(QList<WorkspaceAiLimit>());
            all.append(page.workspaces);
            after.workspaces = std::move(all);
            after.cursor = page.nextCursor;
        }
    }
    after.loadingMore = false;
    self->setState(after);
}

void ServerWorkspacesNotifier::replaceWorkspace(const WorkspaceAiLimit& workspace)
{
    if (!state().workspaces)
        return;
    ServerWorkspacesState next = state();
    for (WorkspaceAiLimit& held : *next.workspaces) {
        if (held.workspaceId == workspace.workspaceId)
            held = workspace;
    }
    setState(next);
}

QCoro::Task<WorkspaceAiLimit> ServerWorkspacesNotifier::setCeiling(QString workspaceId, std::optional<double> ceiling)
{
    const quint64 generation = _generation;
    QPointer<ServerWorkspacesNotifier> self(this);
    QPointer<StateContainer> container = _container;
    ServerAdminsService* admins = &service();
    std::optional<WorkspaceAiLimit> held;
    if (state().workspaces) {
        for (const WorkspaceAiLimit& workspace : *state().workspaces) {
            if (workspace.workspaceId == workspaceId) {
                held = workspace;
                break;
            }
        }
    }
    if (held)
        replaceWorkspace(held->withCeiling(ceiling));
    WorkspaceAiLimit answer;
    try {
        answer = co_await admins->setWorkspaceCeiling(workspaceId, ceiling);
    } catch (...) {
        if (held && self && !self->isDisposed() && self->isCurrent(generation))
            self->replaceWorkspace(*held);
        throw;
    }
    answer = answer.named(held ? held->name : std::nullopt);
    if (self && !self->isDisposed() && self->isCurrent(generation)) {
        self->replaceWorkspace(answer);
        if (container)
            spawn(container->read(serverAuditProvider).load(), "server audit reload");
    }
    co_return answer;
}

// Audit

ServerAuditNotifier::ServerAuditNotifier(StateContainer& container)
    : StateNotifier(ServerAuditState{}), ServerAdminHolder(container)
{
}

void ServerAuditNotifier::setOwner(std::optional<QString> userId)
{
    if (takeOwner(std::move(userId)))
        setState(ServerAuditState{});
}

QCoro::Task<void> ServerAuditNotifier::load()
{
    if (!_userId)
        co_return;
    const QString userId = *_userId;
    const quint64 generation = _generation;
    QPointer<ServerAuditNotifier> self(this);
    ServerAdminsService* admins = &service();
    ServerAuditState next = state();
    next.loading = true;
    next.loadingMore = false;
    next.error.reset();
    setState(next);
    if (!state().entries) {
        if (std::optional<ServerAuditPage> cached = admins->readAudit(userId); cached && !state().entries)
            setState(ServerAuditState::withPage(*cached, true));
    }
    std::optional<QString> failure;
    ServerAuditPage page;
    try {
        page = co_await admins->listAudit();
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || !self->current(generation))
        co_return;
    if (failure) {
        ServerAuditState after = self->state();
        after.loading = false;
        after.loadingMore = false;
        after.error = failure;
        self->setState(after);
        co_return;
    }
    self->setState(ServerAuditState::withPage(page));
    admins->writeAudit(userId, page);
}

QCoro::Task<void> ServerAuditNotifier::loadMore()
{
    if (!_userId || !state().cursor || state().loadingMore)
        co_return;
    const quint64 generation = _generation;
    const QString cursor = *state().cursor;
    QPointer<ServerAuditNotifier> self(this);
    ServerAdminsService* admins = &service();
    ServerAuditState next = state();
    next.loadingMore = true;
    next.error.reset();
    setState(next);
    std::optional<QString> failure;
    ServerAuditPage page;
    try {
        page = co_await admins->listAudit(cursor);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || !self->current(generation))
        co_return;
    ServerAuditState after = self->state();
    after.loadingMore = false;
    if (failure) {
        after.error = failure;
    } else {
        QList<ServerAuditEntry> all = after.entries.value_or(QList<ServerAuditEntry>());
        all.append(page.entries);
        after.entries = std::move(all);
        for (auto it = page.names.cbegin(); it != page.names.cend(); ++it)
            after.names.insert(it.key(), it.value());
        after.cursor = page.nextCursor;
    }
    self->setState(after);
}

} // namespace tolvik
