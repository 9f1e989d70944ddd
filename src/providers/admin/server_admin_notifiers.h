#pragma once

#include "models/admin/server_admin_records.h"
#include "providers/session/session_services.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>
#include <exception>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class ServerAdminsService;
class StateContainer;

// The standing, admins, workspaces and audit of the Server settings: each
// shows its cached copy first, then the backend's answer. Each belongs to the
// signed-in user of the moment: another user (or none) starts it over empty
// and answers of the earlier user's calls are dropped.

struct ServerStandingState
{
    std::optional<ServerStanding> standing;
    std::optional<QString> error;
    bool operator==(const ServerStandingState&) const = default;
};

struct ServerAdminsState
{
    std::optional<ServerAdminsList> list;
    std::optional<QString> error;
    bool granting = false;
    std::optional<QString> revokingId;
    QMap<QString, QString> revokeErrors;

    // `error` and `revokingId` are functions so they can be set back to none.
    ServerAdminsState copyWith(std::optional<ServerAdminsList> newList,
                               std::function<std::optional<QString>()> newError = nullptr,
                               std::optional<bool> newGranting = {},
                               std::function<std::optional<QString>()> newRevokingId = nullptr,
                               std::optional<QMap<QString, QString>> newRevokeErrors = {}) const;
    bool operator==(const ServerAdminsState&) const = default;
};

struct ServerWorkspacesState
{
    std::optional<QList<WorkspaceAiLimit>> workspaces;
    QString query;
    std::optional<QString> cursor;
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error;
    bool operator==(const ServerWorkspacesState&) const = default;
};

struct ServerAuditState
{
    std::optional<QList<ServerAuditEntry>> entries;
    ServerAuditNames names;
    std::optional<QString> cursor;
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error;

    static ServerAuditState withPage(const ServerAuditPage& page, bool loading = false);
    bool operator==(const ServerAuditState&) const = default;
};

// Subscribes a sink to the data of "server_admin.changed" events; answers the unsubscriber.
struct ServerAdminEvents
{
    GatewayCatchUp<Json>::EventSource subscribe;
    bool operator==(const ServerAdminEvents&) const { return true; }
};

// What every holder here shares: its container, the service and whose data it holds.
class ServerAdminHolder
{
protected:
    explicit ServerAdminHolder(StateContainer& container);
    ServerAdminsService& service() const;
    StateContainer* container() const { return _container; }
    // True when `userId` (empty text counts as none) is another owner than the
    // one held, or the first: it starts a new generation, and a call goes on
    // only while its generation is current.
    bool takeOwner(std::optional<QString> userId);
    bool isCurrent(quint64 generation) const { return generation == _generation; }

    QPointer<StateContainer> _container;
    std::optional<QString> _userId;
    quint64 _generation = 0;
};

class ServerStandingNotifier final : public StateNotifier<ServerStandingState>, private ServerAdminHolder
{
public:
    explicit ServerStandingNotifier(StateContainer& container);
    ~ServerStandingNotifier() override;

    void setOwner(std::optional<QString> userId);
    [[nodiscard]] QCoro::Task<void> load();
    void apply(const ServerStanding& standing);

private:
    void onDispose() override;
    bool current(quint64 generation) const { return !isDisposed() && isCurrent(generation); }

    std::unique_ptr<GatewayCatchUp<Json>> _catchUp;
};

class ServerAdminsNotifier final : public StateNotifier<ServerAdminsState>, private ServerAdminHolder
{
public:
    static constexpr const char* kForbidden = "Only this server's owners and admins can see this.";

    explicit ServerAdminsNotifier(StateContainer& container);

    void setOwner(std::optional<QString> userId);
    [[nodiscard]] QCoro::Task<void> load();
    // The failed grant's message; none on success or when a grant is running.
    [[nodiscard]] QCoro::Task<std::optional<QString>> grant(QString email);
    [[nodiscard]] QCoro::Task<void> revoke(QString userId);

    const std::optional<QString>& ownerId() const { return _userId; }

private:
    bool current(quint64 generation) const { return !isDisposed() && isCurrent(generation); }
};

class ServerWorkspacesNotifier final : public StateNotifier<ServerWorkspacesState>, private ServerAdminHolder
{
public:
    // What a row shows for a failed change: the connection sentence, the backend's own words for a
    // refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    explicit ServerWorkspacesNotifier(StateContainer& container);

    void setOwner(std::optional<QString> userId);
    // `query` arrives trimmed.
    [[nodiscard]] QCoro::Task<void> load(QString query);
    [[nodiscard]] QCoro::Task<void> loadMore();
    // Shows the change at once and puts the workspace back when the backend
    // refuses; the refusal reaches the caller.
    [[nodiscard]] QCoro::Task<WorkspaceAiLimit> setCeiling(QString workspaceId, std::optional<double> ceiling);

private:
    bool current(quint64 generation, const QString& query) const
    {
        return !isDisposed() && isCurrent(generation) && state().query == query;
    }
    void replaceWorkspace(const WorkspaceAiLimit& workspace);
};

class ServerAuditNotifier final : public StateNotifier<ServerAuditState>, private ServerAdminHolder
{
public:
    explicit ServerAuditNotifier(StateContainer& container);

    void setOwner(std::optional<QString> userId);
    [[nodiscard]] QCoro::Task<void> load();
    [[nodiscard]] QCoro::Task<void> loadMore();

private:
    bool current(quint64 generation) const { return !isDisposed() && isCurrent(generation); }
};

// The process service; tests give one over their own store.
extern const Provider<AccountServiceNotifier<ServerAdminsService>> serverAdminsServiceProvider;
// The signed-in user's id, none when nobody is signed in.
extern const Computed<std::optional<QString>> serverAdminsOwnerIdProvider;
// The inbox router's "server_admin.changed" stream.
extern const Provider<ValueNotifier<ServerAdminEvents>> serverAdminEventsProvider;
extern const Provider<ServerStandingNotifier> serverStandingProvider;
// True once a standing is known and says admin.
extern const Computed<bool> isServerAdminProvider;
extern const Provider<ServerAdminsNotifier> serverAdminsProvider;
extern const Provider<ServerWorkspacesNotifier> serverWorkspacesProvider;
extern const Provider<ServerAuditNotifier> serverAuditProvider;
// Own instances of the holders above for a scope that overrides what they read.
std::vector<ProviderOverride> serverAdminHoldersInScope();

} // namespace tolvik
