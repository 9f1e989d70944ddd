#include "providers/cycles/cycles_state.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/cycles/cycle_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& cyclesStateLog()
{
    return logCategory("cycles.state");
}

// What a failed read tells: the backend's message, else the feature's own sentence.
QString cyclesStateFailureText(const std::exception_ptr& failure)
{
    if (const auto* backend = failureAs<BackendApiException>(failure); backend && !backend->message().isEmpty())
        return backend->message();
    return QString::fromLatin1(cycle_messages::loadFailed);
}

std::optional<QString> cyclesStateTeamId(StateContainer& container)
{
    std::optional<QString> teamId = container.read(activeWorkspaceTeamIdProvider).state();
    if (teamId && teamId->isEmpty())
        return std::nullopt;
    return teamId;
}

// A list read while the backend was away (or never read) is read again once it is back; answers
// the hook's stop.
template<typename Notifier>
std::function<void()> cyclesReloadOnReconnect(Notifier* notifier, const GatewayConnectHook& onReconnect, const char* what)
{
    if (!onReconnect)
        return {};
    QPointer<Notifier> self(notifier);
    return onReconnect([self, what] {
        if (self && !self->isDisposed())
            spawn(self->reload(), what);
    });
}

// A read that failed in a way that may pass is read again while a view watches the notifier;
// none without a process clock (then only Retry and the reconnect read again).
template<typename Notifier>
std::unique_ptr<FailedReadRetry> cyclesRetryWhileShown(Notifier* notifier, StateContainer& container, const char* what)
{
    Scheduler* scheduler = windowProcessScheduler(container);
    if (!scheduler)
        return nullptr;
    return std::make_unique<FailedReadRetry>(
        *scheduler, [notifier, what](const QString&) { spawn(notifier->reload(), what); },
        [notifier](const QString&) { return !notifier->isDisposed() && notifier->listenerCount() > 0; });
}

void cyclesNoteRead(FailedReadRetry* retry, const std::exception_ptr& failure)
{
    if (!retry)
        return;
    if (failure)
        retry->readFailed(QString(), failure);
    else
        retry->readSucceeded(QString());
}

// The account's gateway reconnects and its "cycles.changed" events (another client, or another
// person, wrote the workspace's cycles) as one hook: either reads the list again.
GatewayConnectHook cyclesReadAgainHook(AccountSession& session)
{
    GatewayConnectHook reconnects = gatewayReconnects(session.gateway());
    QPointer<ChatInboxRouter> router(&session.inboxRouter());
    return [reconnects, router](std::function<void()> hook) -> std::function<void()> {
        std::function<void()> stopReconnects = reconnects ? reconnects(hook) : std::function<void()>();
        std::function<void()> stopEvents =
            router ? listenToInboxStream(*router, &ChatInboxRouter::cycles, [hook](const InboxEvent&) { hook(); })
                   : std::function<void()>();
        return [stopReconnects, stopEvents] {
            if (stopReconnects)
                stopReconnects();
            if (stopEvents)
                stopEvents();
        };
    };
}

} // namespace

CyclesNotifier::CyclesNotifier(StateContainer& container, GatewayConnectHook onReconnect)
    : StateNotifier(CyclesState{}), _container(&container)
{
    listen(container.read(activeWorkspaceTeamIdProvider), this,
           [this](const std::optional<QString>&) { spawn(reload(), "cycles.read"); }, true);
    _stopReconnects = cyclesReloadOnReconnect(this, onReconnect, "cycles.read.reconnect");
    _retry = cyclesRetryWhileShown(this, container, "cycles.read.retry");
}

CyclesNotifier::~CyclesNotifier()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
}

void CyclesNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    StateNotifier::onDispose();
}

CyclesNotifier::CyclesNotifier(StateContainer& container, CyclesState fixed)
    : StateNotifier(std::move(fixed)), _container(&container), _fixed(true)
{
}

QCoro::Task<void> CyclesNotifier::reload()
{
    if (_fixed)
        co_return;
    QPointer<CyclesNotifier> self(this);
    const quint64 generation = ++_generation;
    const std::optional<QString> teamId = cyclesStateTeamId(*_container);
    AccountSession* session = sessionOf(*_container);
    if (!teamId || !session) {
        setState(CyclesState{teamId, QList<Cycle>(), false, std::nullopt, false});
        co_return;
    }
    // Another workspace's cycles never show for this one; the same workspace's stay while reading.
    CyclesState reading =
        state().teamId == teamId ? state() : CyclesState{teamId, std::nullopt, false, std::nullopt, false};
    reading.loading = true;
    setState(reading);
    std::exception_ptr failure;
    QList<Cycle> cycles;
    try {
        cycles = co_await CycleService::of(*session).getCycles(*teamId);
    } catch (...) {
        logCaughtFailure(cyclesStateLog(), "reading the cycles", QtInfoMsg);
        failure = std::current_exception();
    }
    if (!self || self->isDisposed() || generation != _generation)
        co_return; // a later read (another workspace, another account) owns the state
    CyclesState next = state();
    next.loading = false;
    next.noAnswer = gaveNoAnswer(failure);
    cyclesNoteRead(_retry.get(), failure);
    if (failure) {
        next.error = cyclesStateFailureText(failure);
    } else {
        next.cycles = std::move(cycles);
        next.error.reset();
    }
    setState(std::move(next));
}

CycleSettingsNotifier::CycleSettingsNotifier(StateContainer& container, GatewayConnectHook onReconnect)
    : StateNotifier(CycleSettingsState{}), _container(&container)
{
    listen(container.read(activeWorkspaceTeamIdProvider), this,
           [this](const std::optional<QString>&) { spawn(reload(), "cycles.settings.read"); }, true);
    _stopReconnects = cyclesReloadOnReconnect(this, onReconnect, "cycles.settings.read.reconnect");
    _retry = cyclesRetryWhileShown(this, container, "cycles.settings.read.retry");
}

CycleSettingsNotifier::~CycleSettingsNotifier()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
}

void CycleSettingsNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    StateNotifier::onDispose();
}

CycleSettingsNotifier::CycleSettingsNotifier(StateContainer& container, CycleSettingsState fixed)
    : StateNotifier(std::move(fixed)), _container(&container), _fixed(true)
{
}

QCoro::Task<void> CycleSettingsNotifier::reload()
{
    if (_fixed)
        co_return;
    QPointer<CycleSettingsNotifier> self(this);
    const quint64 generation = ++_generation;
    const std::optional<QString> teamId = cyclesStateTeamId(*_container);
    AccountSession* session = sessionOf(*_container);
    if (!teamId || !session) {
        setState(CycleSettingsState{teamId, std::nullopt, false, std::nullopt});
        co_return;
    }
    CycleSettingsState reading =
        state().teamId == teamId ? state() : CycleSettingsState{teamId, std::nullopt, false, std::nullopt};
    reading.loading = true;
    setState(reading);
    std::exception_ptr failure;
    std::optional<CycleSettings> settings;
    try {
        settings = co_await CycleService::of(*session).getCycleSettings(*teamId);
    } catch (...) {
        logCaughtFailure(cyclesStateLog(), "reading the cycle settings", QtInfoMsg);
        failure = std::current_exception();
    }
    if (!self || self->isDisposed() || generation != _generation)
        co_return;
    CycleSettingsState next = state();
    next.loading = false;
    cyclesNoteRead(_retry.get(), failure);
    if (failure) {
        next.error = cyclesStateFailureText(failure);
    } else {
        next.settings = std::move(settings);
        next.error.reset();
    }
    setState(std::move(next));
}

CycleReportNotifier::CycleReportNotifier(StateContainer& container, QString cycleId, CycleReportState fixed)
    : StateNotifier(std::move(fixed)), _container(&container), _cycleId(std::move(cycleId)), _fixed(true)
{
}

CycleReportNotifier::CycleReportNotifier(StateContainer& container, QString cycleId)
    : StateNotifier(CycleReportState{}), _container(&container), _cycleId(std::move(cycleId))
{
    _retry = cyclesRetryWhileShown(this, container, "cycles.report.read.retry");
    spawn(reload(), "cycles.report.read");
}

CycleReportNotifier::~CycleReportNotifier() = default;

void CycleReportNotifier::onDispose()
{
    if (_retry)
        _retry->stop();
    StateNotifier::onDispose();
}

QCoro::Task<void> CycleReportNotifier::reload()
{
    if (_fixed)
        co_return;
    QPointer<CycleReportNotifier> self(this);
    const quint64 generation = ++_generation;
    AccountSession* session = sessionOf(*_container);
    if (!session) {
        setState(CycleReportState{});
        co_return;
    }
    CycleReportState reading = state();
    reading.loading = true;
    setState(reading);
    std::exception_ptr failure;
    std::optional<CycleProgressReport> report;
    try {
        report = co_await CycleService::of(*session).getCycleProgress(_cycleId);
    } catch (...) {
        logCaughtFailure(cyclesStateLog(), "reading a cycle's progress report", QtInfoMsg);
        failure = std::current_exception();
    }
    if (!self || self->isDisposed() || generation != _generation)
        co_return;
    CycleReportState next = state();
    next.loading = false;
    cyclesNoteRead(_retry.get(), failure);
    if (failure) {
        next.error = cyclesStateFailureText(failure);
    } else {
        next.report = std::move(report);
        next.error.reset();
    }
    setState(std::move(next));
}

const Provider<CyclesNotifier> cyclesProvider{"cyclesProvider", [](StateContainer& container) {
    // Read as a dependency: the next account gets its own.
    AccountSession* session = sessionOrNoAccount(container);
    return std::make_unique<CyclesNotifier>(container, session ? cyclesReadAgainHook(*session) : GatewayConnectHook());
}};

const FamilyProvider<ComputedNotifier<std::optional<Cycle>>, QString> cycleByIdProvider{
    "cycleByIdProvider", [](StateContainer& c, const QString& id) {
        return ComputedNotifier<std::optional<Cycle>>::create(c, [id](Watch& w) {
            return cycleById(w.watch(cyclesProvider).cycles.value_or(QList<Cycle>()), id);
        });
    }};

const Computed<std::optional<Cycle>> activeCycleProvider{"activeCycleProvider", [](Watch& w) -> std::optional<Cycle> {
    const CyclesState& cycles = w.watch(cyclesProvider);
    if (cycles.cycles) {
        for (const Cycle& cycle : *cycles.cycles) {
            if (cycle.status == CycleStatus::active)
                return cycle;
        }
    }
    return std::nullopt;
}};

const Provider<CycleSettingsNotifier> cycleSettingsProvider{"cycleSettingsProvider", [](StateContainer& container) {
    AccountSession* session = sessionOrNoAccount(container);
    return std::make_unique<CycleSettingsNotifier>(container,
                                                   session ? cyclesReadAgainHook(*session) : GatewayConnectHook());
}};

const Computed<bool> cyclesShownProvider{"cyclesShownProvider", [](Watch& w) {
    const std::optional<CycleSettings>& settings = w.watch(cycleSettingsProvider).settings;
    return !settings || settings->enabled;
}};

const Computed<double> cycleDefaultEstimateHoursProvider{"cycleDefaultEstimateHoursProvider", [](Watch& w) {
    const std::optional<CycleSettings>& settings = w.watch(cycleSettingsProvider).settings;
    return settings ? settings->defaultEstimateHours : 1.0;
}};

const FamilyProvider<CycleReportNotifier, QString> cycleProgressReportProvider{
    "cycleProgressReportProvider", [](StateContainer& c, const QString& id) {
        sessionOrNoAccount(c);
        return std::make_unique<CycleReportNotifier>(c, id);
    }};

const Provider<ValueNotifier<std::optional<QString>>> pendingCycleTitleFocusProvider{
    "pendingCycleTitleFocusProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

void invalidateCycles(StateContainer& state)
{
    spawn(state.read(cyclesProvider).reload(), "cycles.read");
}

void invalidateCycleSettings(StateContainer& state)
{
    spawn(state.read(cycleSettingsProvider).reload(), "cycles.settings.read");
    invalidateCycles(state);
}

void refreshCycleProgressReport(StateContainer& state, const QString& cycleId)
{
    const auto member = cycleProgressReportProvider(cycleId);
    if (!state.contains(member)) {
        state.read(member); // made now, it reads at once
        return;
    }
    spawn(state.read(member).reload(), "cycles.report.read");
}

bool claimPendingCycleTitleFocus(StateContainer& state, const QString& cycleId)
{
    auto& pending = state.read(pendingCycleTitleFocusProvider);
    if (pending.state() != cycleId)
        return false;
    pending.setState(std::nullopt);
    return true;
}

QCoro::Task<Cycle> createWorkspaceCycle(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    AccountSession& session = requireSession(state);
    const std::optional<QString> teamId = cyclesStateTeamId(state);
    if (!teamId)
        throw CycleApiException(0, QString::fromLatin1(CycleApiException::kRequestFailed),
                                QStringLiteral("The cycle request was refused"));
    Cycle cycle = co_await CycleService::of(session).createCycle(*teamId);
    if (guard) {
        guard->read(pendingCycleTitleFocusProvider).setState(cycle.id);
        invalidateCycles(*guard);
    }
    co_return cycle;
}

Cycle CyclesNotifier::showRenamed(const QString& cycleId, const QString& name)
{
    const QString trimmed = name.trimmed();
    const std::optional<QString> shownName = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    Cycle shown;
    shown.id = cycleId;
    shown.name = shownName;
    CyclesState next = state();
    if (!next.cycles)
        return shown;
    for (Cycle& cycle : *next.cycles) {
        if (cycle.id != cycleId)
            continue;
        cycle.name = shownName;
        shown = cycle;
    }
    setState(std::move(next));
    return shown;
}

QCoro::Task<Cycle> renameCycle(StateContainer& state, QString cycleId, QString name)
{
    QPointer<StateContainer> guard(&state);
    const std::optional<Cycle> answered = co_await CycleService::of(requireSession(state)).updateCycle(cycleId, name);
    if (!answered) {
        // Kept: no read now, it would only show the old name back.
        if (!guard)
            co_return Cycle{.id = cycleId, .name = name.trimmed()};
        co_return guard->read(cyclesProvider).showRenamed(cycleId, name);
    }
    Cycle cycle = *answered;
    if (guard) {
        invalidateCycles(*guard);
        if (guard->contains(cycleProgressReportProvider(cycleId)))
            refreshCycleProgressReport(*guard, cycleId);
    }
    co_return cycle;
}

QCoro::Task<CycleCloseResult> closeWorkspaceCycle(StateContainer& state, QString cycleId)
{
    QPointer<StateContainer> guard(&state);
    CycleCloseResult result = co_await CycleService::of(requireSession(state)).closeCycle(cycleId);
    if (guard) {
        invalidateCycles(*guard);
        if (guard->contains(cycleProgressReportProvider(cycleId)))
            refreshCycleProgressReport(*guard, cycleId);
    }
    co_return result;
}

QCoro::Task<void> saveCycleSettings(StateContainer& state, QString teamId, CycleSettings values)
{
    QPointer<StateContainer> guard(&state);
    CycleSettingsUpdate update;
    update.enabled = values.enabled;
    update.durationWeeks = values.durationWeeks;
    update.startWeekday = values.startWeekday;
    update.cooldownDays = values.cooldownDays;
    update.upcomingCount = values.upcomingCount;
    update.autoAddStarted = values.autoAddStarted;
    update.autoRollover = values.autoRollover;
    update.defaultEstimateHours = values.defaultEstimateHours;
    co_await CycleService::of(requireSession(state)).updateCycleSettings(teamId, update);
    if (guard)
        invalidateCycleSettings(*guard);
}

QString cycleFailureText(const std::exception_ptr& failure, const QString& fallback, const char* what)
{
    if (const auto* refused = failureAs<CycleApiException>(failure))
        return refused->message();
    logCaughtFailure(cyclesStateLog(), what, QtInfoMsg);
    return fallback;
}

QCoro::Task<bool> moveTasksToCycle(StateContainer& state, QStringList taskIds, std::optional<QString> currentCycleId,
                                   std::optional<QString> chosen)
{
    if (chosen == currentCycleId)
        co_return true;
    QPointer<StateContainer> guard(&state);
    AccountSession* session = sessionOf(state);
    if (!session)
        co_return false;
    const auto stillHere = [&guard, session] { return guard && sessionOf(*guard) == session; };
    QStringList removed;
    bool moved = false;
    try {
        if (currentCycleId) {
            for (const QString& taskId : taskIds) {
                if (!stillHere())
                    throw CycleApiException(0, QString::fromLatin1(CycleApiException::kRequestFailed),
                                            QStringLiteral("The window's account changed"));
                co_await CycleService::of(*session).removeTaskFromCycle(*currentCycleId, taskId);
                removed.append(taskId);
            }
        }
        if (chosen) {
            if (!stillHere())
                throw CycleApiException(0, QString::fromLatin1(CycleApiException::kRequestFailed),
                                        QStringLiteral("The window's account changed"));
            co_await CycleService::of(*session).addTasksToCycle(*chosen, taskIds);
        }
        moved = true;
    } catch (...) {
        logCaughtFailure(cyclesStateLog(), "moving tasks to a cycle", QtInfoMsg);
    }
    // A half-done move would leave tasks in no cycle: the ones already taken out go back.
    if (!moved && !removed.isEmpty() && stillHere()) {
        try {
            co_await CycleService::of(*session).addTasksToCycle(*currentCycleId, removed);
        } catch (...) {
            logCaughtFailure(cyclesStateLog(), "putting tasks back into their cycle", QtInfoMsg);
        }
    }
    if (guard)
        invalidateCycles(*guard);
    co_return moved;
}

} // namespace tolvik
