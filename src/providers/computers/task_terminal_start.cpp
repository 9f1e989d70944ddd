#include "providers/computers/task_terminal_start.h"

#include "providers/computers/task_terminals.h"
#include "providers/session/account_session_provider.h"
#include "providers/session/window_session_tokens.h"
#include "providers/state/state_container.h"
#include "services/chat/api_error_message.h"
#include "services/computers/terminal_sessions_api.h"
#include "services/session/account_session.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& taskTerminalStartLog()
{
    return logCategory("computers.terminal_start");
}

} // namespace

QCoro::Task<bool> startTaskTerminal(StateContainer& state, Task task, std::function<void(const QString&)> notify,
                                    std::optional<QString> runOn)
{
    QPointer<StateContainer> guard(&state);
    AccountSession* session = sessionOf(state);
    if (!session)
        co_return false;
    const TerminalSessionsApi api(windowSessionTokens(state, *session));
    std::optional<TerminalStartResult> started;
    QString failure = QString::fromUtf8(task_terminal_messages::startFailed);
    try {
        const std::vector<Json> startable = startableOwnComputers(co_await api.computers(task->teamId));
        std::optional<QString> computerId;
        for (const Json& entry : startable) {
            const std::optional<QString> id = JsonRead::text(entry, "id");
            if (!computerId || (runOn && id == runOn))
                computerId = id;
        }
        if (!guard || sessionOf(*guard) != session)
            co_return false; // the window or its account went meanwhile
        if (!computerId) {
            notify(QString::fromUtf8(task_terminal_messages::noComputer));
            co_return false;
        }
        TerminalStartOptions options;
        options.program = QStringLiteral("shell");
        options.taskId = task->id;
        auto starting = api.start(false, *computerId, task->teamId, std::move(options));
        started = co_await std::move(starting);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception(), failure);
        logCaughtFailure(taskTerminalStartLog(), "starting a task terminal", QtInfoMsg);
    }
    if (!started) {
        notify(failure);
        co_return false;
    }
    if (started->note)
        notify(*started->note);
    if (guard)
        co_await guard->read(taskTerminalsProvider).load(task->id);
    co_return true;
}

} // namespace tolvik
