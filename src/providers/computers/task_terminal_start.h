#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_choice.h"
#include "models/connectors/github_installations.h"
#include "models/tasks/records/task.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
struct TerminalStartResult;

// What the "Work in" panel is given: the chosen computer and, when it may offer the workspace's
// repository, how to learn whether GitHub is connected for the task's team.
struct WorkInRequest
{
    Json computer;
    // Empty when the computer has repositories or the task has no team: nothing to ask.
    std::function<QCoro::Task<GitHubInstallations>()> fetchInstallations;
};

// What a start needs of the screen that asked for it. Every member may be left empty: nothing is
// shown, no panel opens (a computer then works in a folder of its own and a full computer
// shows the backend's message).
struct TaskTerminalStartHost
{
    // The caller is still on screen; empty: always.
    std::function<bool()> shown;
    // Hides the current message and shows this one; with connectGitHub it carries "Connect
    // GitHub" and stays until dismissed.
    std::function<void(const QString& text, bool connectGitHub)> say;
    std::function<void(const QString& location)> navigate;
    // The GitHub page of the connector settings.
    std::function<void()> openGitHubConnector;
    // The "Work in" panel: the row chosen, none when cancelled or dismissed (or when the user went
    // to connect GitHub, which the panel opens itself).
    std::function<QCoro::Task<std::optional<TerminalChoice>>(WorkInRequest)> askWhereToWork;
    // The capacity panel, closing holders through `close`: true when one was closed.
    std::function<QCoro::Task<bool>(TerminalCapacityRefusal, std::function<QCoro::Task<void>(QString executionId)> close)>
        askToFreeCapacity;

    bool isShown() const { return !shown || shown(); }
};

// Starts a shell for the task: on `runOn` ("room" or an own computer) when it can start one, else
// on the saved default's computer, else on the room's cloud computer; asks where to work only when
// there is a choice, remembers the choice on an own computer, handles the busy and capacity
// refusals, opens the new terminal in the task's page and reads the task's terminals again.
// True when a session started.
[[nodiscard]] QCoro::Task<bool> startTaskTerminal(StateContainer& state, Task task, TaskTerminalStartHost host,
                                                  std::optional<QString> runOn = std::nullopt);

// A host that tells through `notify` only: no panels, no navigation.
TaskTerminalStartHost taskTerminalNoticeHost(std::function<void(const QString& text)> notify);

// Shows the backend's note on a started terminal (with "Connect GitHub" when GitHub is missing).
void announceTerminalRepository(const TaskTerminalStartHost& host, const TerminalStartResult& result);

} // namespace tolvik
