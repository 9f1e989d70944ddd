#pragma once

#include "models/computers/computer_commands.h"
#include "models/computers/this_computer.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/serial_queue.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

class Clock;
class FailedReadRetry;
class Scheduler;
class UserKeyValueCache;

struct ComputersStateChanges
{
    std::optional<std::vector<Json>> computers;
    std::optional<std::vector<Json>> needsInput;
    std::optional<bool> hydrated;
    std::optional<bool> loading;
    std::optional<QString> error; // not given: cleared
    std::optional<bool> unavailable;
};

// The signed-in user's computers of the active workspace and open requests for input, as the
// backend's objects. A value: every change makes a new one.
struct ComputersState
{
    std::vector<Json> computers;
    std::vector<Json> needsInput;
    bool hydrated = false;
    bool loading = false;
    std::optional<QString> error;
    std::optional<QString> userId;
    // The backend has the computers feature switched off (it answered a list with 503).
    bool unavailable = false;

    // Every field not given keeps its value, except the error, which is cleared; the user stays.
    ComputersState copyWith(const ComputersStateChanges& changes) const;
    bool operator==(const ComputersState&) const = default;
};

// A failure the store tells in the words the screens show.
class ComputersFailure : public std::runtime_error
{
public:
    explicit ComputersFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// What the store speaks with. A test gives its own sources; the provider the window's.
struct ComputersStoreDeps
{
    AccessTokenSource tokens;
    std::function<std::optional<QString>()> signedInUserId;
    // The active workspace's team id at the moment of the call.
    std::function<std::optional<QString>()> workspaceId;
    // The snapshot cache of that user (its own rows only), none: that user's lists are not cached.
    std::function<UserKeyValueCache*(const QString& userId)> cacheFor;
    Clock* clock = nullptr; // ages the cached lists; required with cacheFor
    // Subscribes to the inbox's computer events; gives the unsubscriber. None: no live events.
    GatewayCatchUp<InboxEvent>::EventSource events;
    GatewayConnectHook onConnect; // none: no gateway
    // With it, a refresh that failed in a way that may pass is made again by itself while watched.
    Scheduler* retries = nullptr;
};

// The one holder of the user's computers and open execution requests: the cached lists at once,
// then the backend's, kept current by inbox events and after every gateway reconnect, per
// workspace for the computers. Also every operation the computer screens need.
class ComputersNotifier final : public StateNotifier<ComputersState>, public ComputerCommands
{
public:
    explicit ComputersNotifier(ComputersStoreDeps deps);
    ~ComputersNotifier() override;

    // Binds to the signed-in user (another user resets the state), shows the cached lists, starts
    // following and refreshes.
    [[nodiscard]] QCoro::Task<void> hydrate();
    // Both lists from the backend, in parallel; a failure sets `error` and keeps the lists.
    [[nodiscard]] QCoro::Task<void> refreshLists();
    // The active workspace changed: its cached computers at once, then the backend's.
    [[nodiscard]] QCoro::Task<void> workspaceChanged();

    [[nodiscard]] QCoro::Task<Json> createEnrollmentCode(QString suggestedName, QString teamId) override;
    [[nodiscard]] QCoro::Task<Json> reissueEnrollmentCode(QString codeId) override;
    [[nodiscard]] QCoro::Task<Json> enrollmentStatus(QString codeId) override;
    std::function<void()> followEnrollment(QString codeId, std::function<void(const Json&)> apply) override;

    [[nodiscard]] QCoro::Task<void> updateComputer(QString computerId, Json fields) override;
    [[nodiscard]] QCoro::Task<void> updateComputerNow(QString computerId) override;
    [[nodiscard]] QCoro::Task<void> revokeComputer(QString computerId) override;
    [[nodiscard]] QCoro::Task<void> addRepository(QString computerId, QString name, QString path) override;
    [[nodiscard]] QCoro::Task<void> removeResource(QString computerId, QString resourceId) override;
    // The computer's preview URL.
    [[nodiscard]] QCoro::Task<QString> openPreview(QString computerId);
    [[nodiscard]] QCoro::Task<QString> respond(QString requestId, Json response, bool rejected) override;

    // The snapshot keys of the lists ("anon" for nobody).
    static QString computersCacheKey(const std::optional<QString>& userId, const std::optional<QString>& workspaceId);
    static QString needsInputCacheKey(const std::optional<QString>& userId);

    // Completes once every cache write asked for so far has landed.
    [[nodiscard]] QCoro::Task<void> cacheWritten();

    // An inbox event: held while a refresh runs, applied after it.
    void takeInboxEvent(const InboxEvent& event);

protected:
    void onDispose() override;

private:
    enum class ComputersList { computers, requests };
    bool live() const { return !isDisposed(); }
    std::optional<QString> userNow() const;
    std::optional<QString> workspaceNow() const;
    // Read on the database's thread and parsed on the pool; empty for none, a damaged or stale
    // copy, or no cache.
    [[nodiscard]] QCoro::Task<std::vector<Json>> readCache(std::optional<QString> user, QString key) const;
    // Lands behind the window, in the order asked for; a list too large to keep is not kept.
    void writeCache(const std::optional<QString>& user, const QString& key, const std::vector<Json>& list);
    // None: the feature is switched off (503).
    [[nodiscard]] QCoro::Task<std::optional<std::vector<Json>>> fetch(ComputersList list,
                                                                     std::optional<QString> workspaceId) const;
    [[nodiscard]] QCoro::Task<void> reload(ComputersList list);
    [[nodiscard]] QCoro::Task<void> applyEvent(InboxEvent event);
    [[nodiscard]] QCoro::Task<Json> call(BackendExchange request) const;
    [[nodiscard]] QCoro::Task<void> changeComputer(BackendExchange request);

    ComputersStoreDeps _deps;
    BackendJsonClient _client;
    std::optional<QString> _boundUser;
    bool _bound = false;
    std::optional<QString> _lastWorkspace;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
    int _refreshing = 0;
    std::unique_ptr<FailedReadRetry> _retry;
    std::vector<InboxEvent> _heldEvents;
    SerialQueue _cacheWrites;
};

extern const Provider<ComputersNotifier> computersProvider;

class StateContainer;
// The window's account's execution timelines and computer events, read at each call.
ExecutionSetupSource executionSetupSourceOf(StateContainer& container);

// The signed-in user as the window knows it: its own user, else its account session's.
std::optional<QString> computersSignedInUser(StateContainer& container);
// The process's record of which computers are this machine; none for a window made without a process.
std::optional<ThisComputer> windowThisComputer(const StateContainer& container);

} // namespace tolvik
