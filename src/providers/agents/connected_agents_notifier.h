#pragma once

#include "models/agents/connected_agent.h"
#include "providers/session/session_services.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/agents/connected_agents_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

// Loading (no list, no error), a list, or the failure of a first load.
// Never holds an issued key's secret.
struct ConnectedAgentsState
{
    std::optional<QList<ConnectedAgent>> agents;
    std::exception_ptr error; // only while there is no list

    bool isLoading() const { return !agents && !error; }
    bool operator==(const ConnectedAgentsState&) const = default;
};

// The signed-in user's outside agents: the local copy at once, then the
// backend's list; revokes and disconnects shown at once and put back in place
// when refused. Built again for every change of user; results for an earlier
// user or an earlier build are dropped.
class ConnectedAgentsNotifier final : public StateNotifier<ConnectedAgentsState>
{
public:
    // The one sentence for a failed call of the connected agents section: offline, the backend's
    // "detail" or message, else "Something went wrong. Try again."
    static QString failureText(const std::exception_ptr& failure);
    explicit ConnectedAgentsNotifier(ConnectedAgentsService& service);

    // Starts over for the owner (the signed-in user's id, or none).
    void build(std::optional<QString> owner);
    const std::optional<QString>& owner() const { return _owner; }

    // Fails with the fetch's error after updating the state; a list shown stays.
    [[nodiscard]] QCoro::Task<void> refreshAgents();
    // The secret goes to the caller only.
    [[nodiscard]] QCoro::Task<IssuedAgentKey> createAgent(QString name, QStringList scopes);
    [[nodiscard]] QCoro::Task<IssuedAgentKey> createKey(QString actorId, QString name, QStringList scopes);
    // Optimistic; fails with the server's error after rolling back.
    [[nodiscard]] QCoro::Task<void> revokeCredential(QString credentialId);
    [[nodiscard]] QCoro::Task<void> disconnect(QString actorId);

private:
    using ListStep = std::function<QList<ConnectedAgent>(const QList<ConnectedAgent>&)>;

    bool holds(quint64 build, const std::optional<QString>& owner) const;
    QList<ConnectedAgent> currentList() const;
    [[nodiscard]] QCoro::Task<QList<ConnectedAgent>> fetch(QString owner);
    [[nodiscard]] QCoro::Task<void> firstLoad(quint64 build, QString owner);
    [[nodiscard]] QCoro::Task<void> refreshQuietly(quint64 build, QString owner);
    void refreshAfterWrite();
    [[nodiscard]] QCoro::Task<void> optimistic(ListStep rollback, ListStep apply, std::function<QCoro::Task<void>()> write);

    ConnectedAgentsService* _service;
    std::optional<QString> _owner;
    quint64 _build = 0;
};

// The signed-in user's id, or none.
extern const Computed<std::optional<QString>> connectedAgentsOwnerIdProvider;
extern const Provider<AccountServiceNotifier<ConnectedAgentsService>> connectedAgentsServiceProvider;
// Built again for every change of connectedAgentsOwnerIdProvider.
extern const Provider<ConnectedAgentsNotifier> connectedAgentsProvider;

} // namespace tolvik
