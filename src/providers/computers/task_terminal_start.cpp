#include "providers/computers/task_terminal_start.h"

#include "core/computers/terminal_routes.h"
#include "core/features/app_feature.h"
#include "core/features/preference_parsers.h"
#include "providers/computers/computers_store.h"
#include "providers/computers/room_computer.h"
#include "providers/computers/task_terminals.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_service.h"
#include "services/computers/terminal_sessions_api.h"
#include "services/connectors/github_app_service.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& taskTerminalStartLog()
{
    return logCategory("computers.terminal_start");
}

// Keeps a holder alive while a start waits on it.
class TaskTerminalStartHold
{
public:
    explicit TaskTerminalStartHold(StateNotifierBase& holder)
        : _connection(QObject::connect(&holder, &StateNotifierBase::changed, &holder, [] {}))
    {
    }
    ~TaskTerminalStartHold() { release(); }
    TaskTerminalStartHold(const TaskTerminalStartHold&) = delete;
    TaskTerminalStartHold& operator=(const TaskTerminalStartHold&) = delete;
    void release() { QObject::disconnect(_connection); }

private:
    QMetaObject::Connection _connection;
};

void taskTerminalSay(const TaskTerminalStartHost& host, const QString& text, bool connectGitHub = false)
{
    if (host.say)
        host.say(text, connectGitHub);
}

QCoro::Task<TerminalStartResult> taskTerminalStartOnRoom(QPointer<StateContainer> state, Task task,
                                                         TerminalChoice choice, TerminalSessionsApi api)
{
    AccountSession* session = state ? state->session() : nullptr;
    if (!session)
        throw BackendApiException::notAuthenticated();
    const QString roomId = co_await session->chat().materializePendingTaskChat(task->id);
    if (!state)
        throw BackendApiException::notAuthenticated();
    RoomComputerNotifier& room = state->read(roomComputerProvider(roomId));
    ValueNotifier<std::optional<QString>>& marker = state->read(taskTerminalStartRoomProvider(task->id));
    QPointer<RoomComputerNotifier> roomGuard(&room);
    QPointer<ValueNotifier<std::optional<QString>>> markerGuard(&marker);
    TaskTerminalStartHold holdRoom(room);
    TaskTerminalStartHold holdMarker(marker);
    marker.setState(roomId);
    std::function<QCoro::Task<TerminalStartResult>()> action = [roomGuard, task, choice, api]() -> QCoro::Task<TerminalStartResult> {
        if (!roomGuard)
            throw BackendApiException::notAuthenticated();
        const CloudComputer computer = co_await roomGuard->ensure();
        TerminalStartOptions options;
        options.program = choice.program;
        options.taskId = task->id;
        co_return co_await api.start(choice.chooseRepository, computer.computerId, task->teamId, std::move(options));
    };
    std::optional<TerminalStartResult> result;
    std::exception_ptr failure;
    try {
        result = co_await room.whileStarting<TerminalStartResult>(std::move(action));
    } catch (...) {
        failure = std::current_exception();
    }
    if (markerGuard)
        markerGuard->setState(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<bool> taskTerminalStart(QPointer<StateContainer> state, Task task, TerminalChoice choice,
                                    TerminalSessionsApi api, TaskTerminalStartHost host)
{
    std::optional<TerminalStartResult> started;
    std::exception_ptr failure;
    try {
        if (choice.computerId) {
            TerminalStartOptions options;
            options.program = choice.program;
            options.resourceId = choice.resourceId;
            options.taskId = task->id;
            started = co_await api.start(choice.chooseRepository, *choice.computerId, task->teamId, std::move(options));
        } else {
            started = co_await taskTerminalStartOnRoom(state, task, choice, api);
        }
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(taskTerminalStartLog(), "starting a task terminal", QtInfoMsg);
    }
    if (started) {
        if (!state || !host.isShown())
            co_return true;
        announceTerminalRepository(host, *started);
        if (host.navigate)
            host.navigate(taskTerminalPath(task->id, started->executionId));
        spawn(state->read(taskTerminalsProvider).load(task->id), "read the task's terminals after a start");
        co_return true;
    }
    if (!state || !host.isShown())
        co_return false;
    if (const std::optional<TerminalComputersBusy> busy = computersBusy(failure)) {
        taskTerminalSay(host, QStringLiteral("Every computer is busy. ") + busyRetryText(busy->retryAt) + QLatin1Char('.'));
        co_return false;
    }
    if (std::optional<TerminalCapacityRefusal> refusal = terminalCapacityRefusal(failure);
        refusal && !refusal->holders.isEmpty() && host.askToFreeCapacity) {
        std::function<QCoro::Task<void>(QString)> close = [api](QString executionId) -> QCoro::Task<void> {
            co_await api.cancel(std::move(executionId));
        };
        const bool closed = co_await host.askToFreeCapacity(std::move(*refusal), std::move(close));
        if (closed && state && host.isShown())
            co_return co_await taskTerminalStart(state, std::move(task), std::move(choice), std::move(api), std::move(host));
        co_return false;
    }
    if (const auto* backend = failureAs<BackendApiException>(failure))
        taskTerminalSay(host, backend->message());
    else
        taskTerminalSay(host, QStringLiteral("Couldn't start a terminal."));
    co_return false;
}

} // namespace

void announceTerminalRepository(const TaskTerminalStartHost& host, const TerminalStartResult& result)
{
    if (!result.note || result.note->isEmpty())
        return;
    taskTerminalSay(host, *result.note, result.needsGithub);
}

TaskTerminalStartHost taskTerminalNoticeHost(std::function<void(const QString& text)> notify)
{
    TaskTerminalStartHost host;
    host.say = [notify = std::move(notify)](const QString& text, bool) {
        if (notify)
            notify(text);
    };
    return host;
}

QCoro::Task<bool> startTaskTerminal(StateContainer& state, Task task, TaskTerminalStartHost host,
                                    std::optional<QString> runOn)
{
    QPointer<StateContainer> window(&state);
    AccountSession* session = sessionOf(state);
    if (!session)
        co_return false;
    ComputersNotifier& computers = state.read(computersProvider);
    std::optional<TaskTerminalStartHold> holdComputers;
    holdComputers.emplace(computers);
    QPointer<ComputersNotifier> computersGuard(&computers);
    co_await computers.hydrate();
    if (!window || !computersGuard || !host.isShown() || sessionOf(*window) != session)
        co_return false;

    const std::vector<Json>& all = computersGuard->state().computers;
    const std::vector<Json> ready = terminalReadyComputers(all);
    const std::vector<Json> own = ownComputers(all);
    const SyncedPreferences& synced = window->read(syncedPreferencesProvider).state();
    const std::optional<Json> savedDefault = synced_prefs::terminalsDefault(synced.values);
    const FeaturePolicyDecision feature =
        window->read(featurePolicyDecisionProvider(AppFeature::terminalWorkspaceRepository)).state();
    const bool repositoryFeature = feature.available && feature.visible;

    const QString target = terminalRunOn(own, runOn, ready, savedDefault);
    std::optional<Json> computer;
    for (const Json& entry : own) {
        if (target != QLatin1String(kTerminalRunOnRoom) && JsonRead::text(entry, "id") == target) {
            computer = entry;
            break;
        }
    }

    std::optional<TerminalChoice> choice;
    if (!computer) {
        choice = TerminalChoice{repositoryFeature, std::nullopt, QStringLiteral("shell"), std::nullopt};
    } else if (const std::optional<TerminalChoice> saved = usableTerminalDefault(savedDefault, ready);
               saved && saved->computerId == target) {
        choice = saved;
    } else if (asksWhereToWork(*computer, repositoryFeature) && host.askWhereToWork) {
        WorkInRequest request;
        request.computer = *computer;
        if (repositoriesOn(*computer).isEmpty() && task->teamId) {
            QPointer<StateContainer> asking = window;
            const QString teamId = *task->teamId;
            request.fetchInstallations = [asking, teamId]() -> QCoro::Task<GitHubInstallations> {
                AccountSession* owner = asking ? asking->session() : nullptr;
                if (!owner)
                    throw BackendApiException::notAuthenticated();
                co_return co_await sessionGitHubApp(*owner).fetchInstallations(teamId);
            };
        }
        choice = co_await host.askWhereToWork(std::move(request));
    } else {
        choice = TerminalChoice{false, JsonRead::text(*computer, "id"), QStringLiteral("shell"), std::nullopt};
    }
    holdComputers.reset();
    if (!choice || !window || !host.isShown() || sessionOf(*window) != session)
        co_return false;

    if (choice->computerId && !choice->chooseRepository) {
        SyncedPreferencesNotifier& preferences = window->read(syncedPreferencesProvider);
        if (preferences.state().userId && preferences.state().userId == computersSignedInUser(*window))
            preferences.set(QStringLiteral("terminals.default"), terminalDefaultValue(*choice));
    }
    const TerminalSessionsApi api(sessionTokensOf(*window));
    co_return co_await taskTerminalStart(window, std::move(task), std::move(*choice), api, std::move(host));
}

} // namespace tolvik
