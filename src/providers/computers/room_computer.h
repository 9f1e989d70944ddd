#pragma once

#include "models/computers/cloud_computer.h"
#include "models/computers/terminal_answers.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Preferences;
class Scheduler;
class StateContainer;

struct RoomComputerState
{
    std::optional<CloudComputer> computer;
    // The backend last said every cloud computer is busy (with the assistant's next try, if given).
    std::optional<TerminalComputersBusy> busy;
    // A terminal start on this computer is under way.
    bool starting = false;
    // The last read of the room's computer failed (its words); gone after a good read.
    std::optional<QString> readError;

    // A given computer or starting replaces the old one; busy only with replaceBusy.
    RoomComputerState copyWith(std::optional<CloudComputer> nextComputer, std::optional<TerminalComputersBusy> nextBusy,
                               bool replaceBusy, std::optional<bool> nextStarting) const;
    bool operator==(const RoomComputerState&) const = default;
};

struct RoomComputerDeps
{
    QString roomId;
    QString userId; // empty: nobody is signed in
    AccessTokenSource tokens;
    Preferences* preferences = nullptr; // none: nothing is cached
    GatewayCatchUp<InboxEvent>::EventSource events; // none: no live events
    GatewayConnectHook onConnect;                   // none: no gateway
    // With it, a read that failed in a way that may pass is made again by itself while watched.
    Scheduler* retries = nullptr;
};

// What one room's cloud computer is: the cached one at once, then the backend's, followed by
// "computer.changed" and caught up after every gateway opening; also the busy notice and
// whether a terminal start on it runs.
class RoomComputerNotifier final : public StateNotifier<RoomComputerState>
{
public:
    explicit RoomComputerNotifier(RoomComputerDeps deps);
    ~RoomComputerNotifier() override;

    [[nodiscard]] QCoro::Task<void> hydrate();
    [[nodiscard]] QCoro::Task<void> refreshComputer();
    // Makes sure the room has a computer; a busy refusal is published, then rethrown.
    [[nodiscard]] QCoro::Task<CloudComputer> ensure();
    void markBusy(std::optional<TerminalComputersBusy> busy);

    // Runs the action with `starting` set (and the busy notice cleared); its result or failure.
    template<typename T>
    [[nodiscard]] QCoro::Task<T> whileStarting(std::function<QCoro::Task<T>()> action)
    {
        QPointer<RoomComputerNotifier> self(this);
        setStarting(true);
        std::exception_ptr failure;
        std::optional<T> result;
        try {
            result = co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && !self->isDisposed())
            self->setStarting(false);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }

    const QString& roomId() const { return _deps.roomId; }
    static QString cacheKey(const QString& userId, const QString& roomId);

protected:
    void onDispose() override;

private:
    void setStarting(bool starting);
    void writeCache(const std::optional<CloudComputer>& computer);
    [[nodiscard]] QCoro::Task<void> apply(InboxEvent event);

    RoomComputerDeps _deps;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
    // The refresh under way, for hydrate to wait on.
    std::optional<Completer<>> _refreshing;
    std::unique_ptr<FailedReadRetry> _retry;
};

// One holder per room, dropped when nobody watches it; rebuilt for each signed-in user.
extern const FamilyProvider<RoomComputerNotifier, QString> roomComputerProvider;

// What starting a shell on a room's cloud computer came to: the execution to open (with the
// backend's note), or a failure; a busy refusal is published on the holder and ends as neither.
struct RoomTerminalStart
{
    std::optional<QString> executionId;
    std::optional<QString> note;
    bool needsGithub = false;
    bool failed = false;
    // The backend's own wording of a refusal; empty when it said none (or nothing was asked).
    QString refusal;
};

// Makes sure the room has a computer and starts a shell on it while its holder shows the start.
[[nodiscard]] QCoro::Task<RoomTerminalStart> startRoomTerminal(StateContainer& state, QString roomId,
                                                               std::optional<QString> teamId, bool chooseRepository);
// A failed read or call on a computer, as a note: the backend's message, else the failure's text.
QString roomComputerFailureText(const std::exception& error);

// Per task: the room whose computer a terminal start for the task is waiting for, or none.
extern const FamilyProvider<ValueNotifier<std::optional<QString>>, QString> taskTerminalStartRoomProvider;

} // namespace tolvik
