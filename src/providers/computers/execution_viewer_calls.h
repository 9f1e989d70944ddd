#pragma once

#include "models/computers/computer_commands.h"
#include "models/computers/terminal_run.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// What the execution viewer asks of the account beyond its session: ending an execution and
// reading its events. forWindow reads the window's account at each call.
struct ExecutionViewerCalls
{
    std::function<QCoro::Task<std::optional<TerminalExecution>>(QString executionId)> cancel;
    ExecutionSetupSource timeline;

    static ExecutionViewerCalls forWindow(StateContainer& window);
};

} // namespace tolvik
