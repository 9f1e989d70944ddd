#include "providers/computers/room_computer.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_api_exception.h"
#include "services/computers/terminal_sessions_api.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

namespace {

const QLoggingCategory& roomComputerLog()
{
    return logCategory("computers.room_computer");
}

QCoro::Task<void> roomComputerStepOf(QPointer<RoomComputerNotifier> self,
                                     std::function<QCoro::Task<void>(RoomComputerNotifier&)> step)
{
    if (self && !self->isDisposed())
        co_await step(*self);
}

} // namespace

RoomComputerState RoomComputerState::copyWith(std::optional<CloudComputer> nextComputer,
                                              std::optional<TerminalComputersBusy> nextBusy, bool replaceBusy,
                                              std::optional<bool> nextStarting) const
{
    RoomComputerState next = *this;
    if (nextComputer)
        next.computer = std::move(nextComputer);
    if (replaceBusy)
        next.busy = std::move(nextBusy);
    if (nextStarting)
        next.starting = *nextStarting;
    return next;
}

RoomComputerNotifier::RoomComputerNotifier(RoomComputerDeps deps)
    : StateNotifier(RoomComputerState{})
    , _deps(std::move(deps))
{
    if (_deps.retries) {
        QPointer<RoomComputerNotifier> self(this);
        _retry = std::make_unique<FailedReadRetry>(
            *_deps.retries,
            [self](const QString&) {
                if (self && !self->isDisposed())
                    spawn(self->refreshComputer(), "reading a room's computer again");
            },
            [self](const QString&) {
                return self && !self->isDisposed() && self->listenerCount() > 0 && self->state().readError.has_value();
            });
    }
}

RoomComputerNotifier::~RoomComputerNotifier()
{
    if (_catchUp)
        _catchUp->dispose();
}

void RoomComputerNotifier::onDispose()
{
    if (_retry)
        _retry->stop();
    if (_catchUp)
        _catchUp->dispose();
}

QString RoomComputerNotifier::cacheKey(const QString& userId, const QString& roomId)
{
    return QStringLiteral("room-computer:") + userId + QLatin1Char(':') + roomId;
}

QCoro::Task<void> RoomComputerNotifier::hydrate()
{
    if (isDisposed())
        co_return;
    if (!state().computer && _deps.preferences) {
        const std::optional<QString> text = _deps.preferences->getString(cacheKey(_deps.userId, _deps.roomId));
        const std::optional<Json> cached = text ? parseJson(*text) : std::nullopt;
        if (cached && cached->is_object()) {
            try {
                RoomComputerState next = state();
                next.computer = CloudComputer::fromJson(*cached);
                setState(std::move(next));
            } catch (...) {
                logCaughtFailure(roomComputerLog(), "decoding a room's cached computer", QtInfoMsg);
            }
        }
    }
    if (!_catchUp) {
        QPointer<RoomComputerNotifier> self(this);
        GatewayCatchUp<InboxEvent>::Options options;
        options.onConnect = _deps.onConnect;
        auto apply = [self](InboxEvent event) {
            return roomComputerStepOf(self, [event = std::move(event)](RoomComputerNotifier& store) { return store.apply(event); });
        };
        auto fetch = [self] { return roomComputerStepOf(self, [](RoomComputerNotifier& store) { return store.refreshComputer(); }); };
        _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(std::move(apply), std::move(fetch), _deps.events,
                                                                std::move(options));
    }
    if (_refreshing) {
        const Completer<> refreshing = *_refreshing;
        co_await refreshing.task();
    }
}

QCoro::Task<void> RoomComputerNotifier::refreshComputer()
{
    QPointer<RoomComputerNotifier> self(this);
    Completer<> done;
    _refreshing = done;
    std::optional<TerminalRoomComputer> answer;
    std::exception_ptr failure;
    try {
        answer = co_await TerminalSessionsApi(_deps.tokens).roomComputer(_deps.roomId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(roomComputerLog(), "reading a room's computer", QtInfoMsg);
    }
    if (!self || isDisposed()) {
        done.complete();
        co_return;
    }
    if (!answer) {
        // Told, not shown as a room without a computer; what was known stays.
        RoomComputerState next = state();
        next.readError = QStringLiteral("Couldn't load this thread's computer.");
        setState(std::move(next));
        if (_retry)
            _retry->readFailed(QString(), failure);
        done.complete();
        co_return;
    }
    if (_retry)
        _retry->readSucceeded(QString());
    std::optional<TerminalComputersBusy> busy;
    if (answer->retryAt)
        busy = TerminalComputersBusy{answer->retryAt};
    else if (!answer->computer || answer->computer->status == QLatin1String("failed"))
        busy = state().busy;
    RoomComputerState next = state();
    next.computer = answer->computer;
    next.busy = std::move(busy);
    next.readError.reset();
    setState(std::move(next));
    writeCache(answer->computer);
    done.complete();
}

QCoro::Task<CloudComputer> RoomComputerNotifier::ensure()
{
    QPointer<RoomComputerNotifier> self(this);
    std::optional<CloudComputer> computer;
    std::exception_ptr failure;
    try {
        computer = co_await TerminalSessionsApi(_deps.tokens).ensureRoomComputer(_deps.roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && !isDisposed()) {
            if (std::optional<TerminalComputersBusy> busy = computersBusy(failure))
                setState(state().copyWith(std::nullopt, std::move(busy), true, std::nullopt));
        }
        std::rethrow_exception(failure);
    }
    if (self && !isDisposed()) {
        setState(state().copyWith(computer, std::nullopt, false, std::nullopt));
        writeCache(computer);
    }
    co_return std::move(*computer);
}

void RoomComputerNotifier::markBusy(std::optional<TerminalComputersBusy> busy)
{
    setState(state().copyWith(std::nullopt, std::move(busy), true, std::nullopt));
}

void RoomComputerNotifier::setStarting(bool starting)
{
    // A start clears an earlier busy notice.
    if (starting)
        setState(state().copyWith(std::nullopt, std::nullopt, true, true));
    else
        setState(state().copyWith(std::nullopt, std::nullopt, false, false));
}

void RoomComputerNotifier::writeCache(const std::optional<CloudComputer>& computer)
{
    if (_deps.userId.isEmpty() || !_deps.preferences)
        return;
    const QString key = cacheKey(_deps.userId, _deps.roomId);
    if (!computer)
        _deps.preferences->remove(key);
    else
        _deps.preferences->setString(key, toJsonString(computer->toJson()));
}

QCoro::Task<void> RoomComputerNotifier::apply(InboxEvent event)
{
    if (event.kind != QLatin1String("computer.changed"))
        co_return;
    const std::optional<QString> computerId = JsonRead::text(event.data, "computer_id");
    const bool ours = state().computer && computerId && state().computer->computerId == *computerId;
    if (JsonRead::text(event.data, "room_id") != _deps.roomId && !ours)
        co_return;
    const Json* setup = JsonRead::field(event.data, "setup");
    if (const std::optional<SetupProgress> progress = setup ? SetupProgress::fromJson(*setup) : std::nullopt;
        progress && ours) {
        RoomComputerState next = state();
        next.computer = next.computer->settingUp(*progress);
        setState(std::move(next));
        co_return;
    }
    co_await refreshComputer();
}

const FamilyProvider<RoomComputerNotifier, QString> roomComputerProvider{
    "roomComputerProvider",
    [](StateContainer& container, const QString& roomId) {
        sessionOrNoAccount(container);
        RoomComputerDeps deps;
        deps.roomId = roomId;
        deps.tokens = sessionTokensOf(container);
        // A window without the process's owners (a gallery) keeps no cache.
        deps.preferences = container.process() ? &container.process()->preferences : nullptr;
        AccountSession* session = sessionOf(container);
        if (session) {
            deps.userId = session->userId();
            QPointer<ChatInboxRouter> router(&session->inboxRouter());
            deps.events = [router](std::function<void(InboxEvent)> sink) {
                if (!router)
                    return std::function<void()>([] {});
                // The computer events come on the user's inbox.
                router->startForCurrentUser();
                const auto connection =
                    QObject::connect(router.data(), &ChatInboxRouter::computers, router.data(),
                                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
                return std::function<void()>([connection] { QObject::disconnect(connection); });
            };
            deps.onConnect = gatewayOpenings(session->gateway());
        }
        deps.retries = windowProcessScheduler(container);
        auto notifier = std::make_unique<RoomComputerNotifier>(std::move(deps));
        if (session)
            spawn(notifier->hydrate(), "following a room's computer");
        return notifier;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ValueNotifier<std::optional<QString>>, QString> taskTerminalStartRoomProvider{
    "taskTerminalStartRoomProvider",
    [](StateContainer&, const QString&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); },
    FamilyOptions{.autoDispose = true}};

QCoro::Task<RoomTerminalStart> startRoomTerminal(StateContainer& state, QString roomId, std::optional<QString> teamId,
                                                bool chooseRepository)
{
    QPointer<RoomComputerNotifier> holder(&state.read(roomComputerProvider(roomId)));
    const TerminalSessionsApi api(sessionTokensOf(state));
    RoomTerminalStart outcome;
    try {
        std::function<QCoro::Task<TerminalStartResult>()> action =
            [holder, api, chooseRepository, teamId]() -> QCoro::Task<TerminalStartResult> {
            if (!holder)
                throw BackendApiException::notAuthenticated();
            QCoro::Task<CloudComputer> ensuring = holder->ensure();
            const CloudComputer computer = co_await std::move(ensuring);
            QCoro::Task<TerminalStartResult> starting = api.start(chooseRepository, computer.computerId, teamId);
            co_return co_await std::move(starting);
        };
        QCoro::Task<TerminalStartResult> running = holder->whileStarting<TerminalStartResult>(std::move(action));
        const TerminalStartResult started = co_await std::move(running);
        outcome.executionId = started.executionId;
        outcome.note = started.note;
        outcome.needsGithub = started.needsGithub;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (const std::optional<TerminalComputersBusy> busy = computersBusy(failure)) {
            // Busy is a state the section shows, not a message.
            if (holder)
                holder->markBusy(busy);
            co_return outcome;
        }
        outcome.failed = true;
        if (const auto* refused = failureAs<BackendApiException>(failure))
            outcome.refusal = refused->message();
        else
            logStoredFailure(roomComputerLog(), "starting a room's terminal", failure, QtInfoMsg);
    }
    co_return outcome;
}

QString roomComputerFailureText(const std::exception& error)
{
    if (const auto* refused = dynamic_cast<const BackendApiException*>(&error))
        return refused->message();
    return QString::fromUtf8(error.what());
}

} // namespace tolvik
