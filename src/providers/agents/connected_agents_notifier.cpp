#include "providers/agents/connected_agents_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/session/session_dio.h"
#include "providers/state/listen.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/async_errors.h"
#include "utils/json/json_read.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

ConnectedAgentsNotifier::ConnectedAgentsNotifier(ConnectedAgentsService& service)
    : StateNotifier(ConnectedAgentsState{}), _service(&service)
{
}

bool ConnectedAgentsNotifier::holds(quint64 build, const std::optional<QString>& owner) const
{
    return !isDisposed() && _build == build && _owner == owner;
}

QList<ConnectedAgent> ConnectedAgentsNotifier::currentList() const
{
    return state().agents.value_or(QList<ConnectedAgent>());
}

void ConnectedAgentsNotifier::build(std::optional<QString> owner)
{
    ++_build;
    _owner = std::move(owner);
    if (!_owner) {
        setState(ConnectedAgentsState{QList<ConnectedAgent>(), nullptr});
        return;
    }
    if (std::optional<QList<ConnectedAgent>> cached = _service->readCache(*_owner)) {
        setState(ConnectedAgentsState{std::move(*cached), nullptr});
        spawn(refreshQuietly(_build, *_owner), "connected agents: quiet refresh");
        return;
    }
    setState(ConnectedAgentsState{});
    spawn(firstLoad(_build, *_owner), "connected agents: first load");
}

QCoro::Task<QList<ConnectedAgent>> ConnectedAgentsNotifier::fetch(QString owner)
{
    ConnectedAgentsService* service = _service;
    QList<ConnectedAgent> agents = co_await service->list();
    service->writeCache(owner, agents);
    co_return agents;
}

QCoro::Task<void> ConnectedAgentsNotifier::firstLoad(quint64 build, QString owner)
{
    QPointer<ConnectedAgentsNotifier> self(this);
    try {
        QList<ConnectedAgent> agents = co_await fetch(owner);
        if (self && self->holds(build, owner))
            self->setState(ConnectedAgentsState{std::move(agents), nullptr});
    } catch (...) {
        if (self && self->holds(build, owner) && !self->state().agents)
            self->setState(ConnectedAgentsState{std::nullopt, std::current_exception()});
    }
}

QCoro::Task<void> ConnectedAgentsNotifier::refreshQuietly(quint64 build, QString owner)
{
    QPointer<ConnectedAgentsNotifier> self(this);
    try {
        QList<ConnectedAgent> agents = co_await fetch(owner);
        if (self && self->holds(build, owner))
            self->setState(ConnectedAgentsState{std::move(agents), nullptr});
    } catch (...) {
        // The list shown stays; a quiet refresh tells nobody.
        logCaughtFailure(logCategory("agents.connected"), "refreshing the connected agents", QtInfoMsg);
    }
}

QCoro::Task<void> ConnectedAgentsNotifier::refreshAgents()
{
    if (!_owner)
        co_return;
    const quint64 build = _build;
    const QString owner = *_owner;
    if (!state().agents)
        setState(ConnectedAgentsState{});
    QPointer<ConnectedAgentsNotifier> self(this);
    std::exception_ptr failure;
    try {
        QList<ConnectedAgent> agents = co_await fetch(owner);
        if (self && self->holds(build, owner))
            self->setState(ConnectedAgentsState{std::move(agents), nullptr});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && self->holds(build, owner) && !self->state().agents)
            self->setState(ConnectedAgentsState{std::nullopt, failure});
        std::rethrow_exception(failure);
    }
}

void ConnectedAgentsNotifier::refreshAfterWrite()
{
    if (_owner)
        spawn(refreshQuietly(_build, *_owner), "connected agents: refresh after a write");
}

QCoro::Task<IssuedAgentKey> ConnectedAgentsNotifier::createAgent(QString name, QStringList scopes)
{
    QPointer<ConnectedAgentsNotifier> self(this);
    IssuedAgentKey issued = co_await _service->createAgent(std::move(name), std::move(scopes));
    if (self && !self->isDisposed())
        self->refreshAfterWrite();
    co_return issued;
}

QCoro::Task<IssuedAgentKey> ConnectedAgentsNotifier::createKey(QString actorId, QString name, QStringList scopes)
{
    QPointer<ConnectedAgentsNotifier> self(this);
    IssuedAgentKey issued = co_await _service->createKey(std::move(actorId), std::move(name), std::move(scopes));
    if (self && !self->isDisposed())
        self->refreshAfterWrite();
    co_return issued;
}

QCoro::Task<void> ConnectedAgentsNotifier::optimistic(ListStep rollback, ListStep apply,
                                                      std::function<QCoro::Task<void>()> write)
{
    const quint64 build = _build;
    const std::optional<QString> owner = _owner;
    setState(ConnectedAgentsState{apply(currentList()), nullptr});
    QPointer<ConnectedAgentsNotifier> self(this);
    ConnectedAgentsService* service = _service;
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->holds(build, owner)) {
        // The list of this moment, so changes made meanwhile survive.
        if (failure)
            self->setState(ConnectedAgentsState{rollback(self->currentList()), nullptr});
        if (owner)
            service->writeCache(*owner, self->currentList());
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ConnectedAgentsNotifier::revokeCredential(QString credentialId)
{
    std::optional<QString> actorId;
    std::optional<AgentCredential> removed;
    qsizetype index = 0;
    for (const ConnectedAgent& agent : currentList()) {
        for (qsizetype i = 0; i < agent.credentials.size(); ++i) {
            if (agent.credentials[i].id == credentialId) {
                actorId = agent.actorId;
                removed = agent.credentials[i];
                index = i;
            }
        }
    }
    const ListStep apply = [credentialId](const QList<ConnectedAgent>& agents) {
        QList<ConnectedAgent> next = agents;
        for (ConnectedAgent& agent : next)
            agent.credentials.removeIf([&](const AgentCredential& c) { return c.id == credentialId; });
        return next;
    };
    const ListStep rollback = [actorId, removed, index, credentialId](const QList<ConnectedAgent>& agents) {
        QList<ConnectedAgent> next = agents;
        if (!removed)
            return next;
        for (ConnectedAgent& agent : next) {
            if (agent.actorId != *actorId)
                continue;
            const bool back = std::any_of(agent.credentials.cbegin(), agent.credentials.cend(),
                                          [&](const AgentCredential& c) { return c.id == credentialId; });
            if (!back)
                agent.credentials.insert(std::clamp<qsizetype>(index, 0, agent.credentials.size()), *removed);
        }
        return next;
    };
    ConnectedAgentsService* service = _service;
    const std::function<QCoro::Task<void>()> write = [service, credentialId] { return service->revokeCredential(credentialId); };
    co_await optimistic(rollback, apply, write);
}

QCoro::Task<void> ConnectedAgentsNotifier::disconnect(QString actorId)
{
    const QList<ConnectedAgent> agents = currentList();
    std::optional<ConnectedAgent> removed;
    qsizetype index = 0;
    for (qsizetype i = 0; i < agents.size(); ++i) {
        if (agents[i].actorId == actorId) {
            removed = agents[i];
            index = i;
            break;
        }
    }
    const ListStep apply = [actorId](const QList<ConnectedAgent>& list) {
        QList<ConnectedAgent> next = list;
        next.removeIf([&](const ConnectedAgent& a) { return a.actorId == actorId; });
        return next;
    };
    const ListStep rollback = [actorId, removed, index](const QList<ConnectedAgent>& list) {
        QList<ConnectedAgent> next = list;
        const bool back = std::any_of(next.cbegin(), next.cend(),
                                      [&](const ConnectedAgent& a) { return a.actorId == actorId; });
        if (removed && !back)
            next.insert(std::clamp<qsizetype>(index, 0, next.size()), *removed);
        return next;
    };
    ConnectedAgentsService* service = _service;
    const std::function<QCoro::Task<void>()> write = [service, actorId] { return service->disconnect(actorId); };
    co_await optimistic(rollback, apply, write);
}

const Computed<std::optional<QString>> connectedAgentsOwnerIdProvider{
    "connectedAgentsOwnerIdProvider", [](Watch& w) -> std::optional<QString> {
        const AppAuthState& auth = w.watch(authProvider);
        if (!auth.user || auth.user->id.isEmpty())
            return std::nullopt;
        return auth.user->id;
    }};

const Provider<AccountServiceNotifier<ConnectedAgentsService>> connectedAgentsServiceProvider{
    "connectedAgentsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<ConnectedAgentsService>(container, [](AccountSession* session) {
            return std::make_unique<ConnectedAgentsService>(session ? sessionDio(*session) : nullptr,
                                                        session ? &session->process().preferences : nullptr);
        });
    }};

const Provider<ConnectedAgentsNotifier> connectedAgentsProvider{
    "connectedAgentsProvider", [](StateContainer& container) {
        auto holder = std::make_unique<ConnectedAgentsNotifier>(*container.read(connectedAgentsServiceProvider).state());
        QPointer<ConnectedAgentsNotifier> target = holder.get();
        listen(container.read(connectedAgentsOwnerIdProvider), holder.get(),
               [target](const std::optional<QString>& owner) {
                   if (target && !target->isDisposed() && target->owner() != owner)
                       target->build(owner);
               });
        holder->build(container.read(connectedAgentsOwnerIdProvider).state());
        return holder;
    }};

QString ConnectedAgentsNotifier::failureText(const std::exception_ptr& failure)
{
    if (const auto* error = failureAs<DioException>(failure)) {
        if (!error->response())
            return QStringLiteral("You appear to be offline.");
        const std::optional<Json> body = parseJson(QByteArrayView(error->response()->body));
        if (body && body->is_object()) {
            if (std::optional<QString> detail = JsonRead::text(*body, "detail"))
                return *detail;
        }
    } else if (const auto* refusal = failureAs<BackendApiException>(failure)) {
        return refusal->message();
    } else if (failure) {
        // Any other failure reads as the general sentence below.
        logStoredFailure(logCategory("agents.connected"), "a connected agents call", failure, QtInfoMsg);
    }
    return QStringLiteral("Something went wrong. Try again.");
}

} // namespace tolvik
