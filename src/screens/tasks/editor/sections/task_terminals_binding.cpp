#include "screens/tasks/editor/sections/task_terminals_binding.h"

#include "core/computers/terminal_routes.h"
#include "core/features/preference_parsers.h"
#include "providers/computers/computers_store.h"
#include "providers/computers/room_computer.h"
#include "providers/computers/task_terminal_start.h"
#include "providers/computers/task_terminals.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/computers/task_terminal_start_host.h"
#include "screens/tasks/task_lens_navigation.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/tasks/sections/task_terminals_section.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

// What the section's binding keeps beside the stores.
struct TaskTerminalsBindingState
{
    std::optional<QString> runOn;
    bool adding = false;
    std::optional<QString> watchedRoom;
    QMetaObject::Connection roomListen;
};

TaskTerminalsSectionInputs taskTerminalsInputsOf(StateContainer& state, const Task& task,
                                                 const TaskTerminalsBindingState& binding)
{
    TaskTerminalsSectionInputs inputs;
    inputs.taskTitle = task->title;
    const TaskTerminalsState& terminals = state.read(taskTerminalsProvider).state();
    inputs.runs = terminals.forTask(task->id);
    inputs.attention = terminals.attention;
    if (const auto failure = terminals.failures.constFind(task->id); failure != terminals.failures.cend())
        inputs.loadError = *failure;
    inputs.userId = computersSignedInUser(state);
    if (const std::optional<QString> room = state.read(taskTerminalStartRoomProvider(task->id)).state()) {
        inputs.starting = true;
        inputs.startingComputer = state.read(roomComputerProvider(*room)).state().computer;
    }
    inputs.adding = binding.adding;
    // The computers store keeps its lists in the process's preferences; a window without them
    // (a gallery) has no computers of its own.
    if (!state.process())
        return inputs;
    const std::vector<Json>& computers = state.read(computersProvider).state().computers;
    const std::vector<Json> own = ownComputers(computers);
    if (!own.empty()) {
        const std::vector<Json> ready = terminalReadyComputers(computers);
        inputs.runOnOptions = runOnOptions(own, ready);
        const std::optional<Json> saved =
            synced_prefs::terminalsDefault(state.read(syncedPreferencesProvider).state().values);
        inputs.runOn = terminalRunOn(own, binding.runOn, ready, saved);
    }
    return inputs;
}

QCoro::Task<void> taskTerminalsAdd(QPointer<TaskTerminalsSection> section, QPointer<StateContainer> state, Task task,
                                   std::shared_ptr<TaskTerminalsBindingState> binding, std::function<void()> redraw)
{
    if (!section || !state)
        co_return;
    binding->adding = true;
    redraw();
    TaskTerminalStartHost host = taskTerminalStartHostFor(section, *state);
    co_await startTaskTerminal(*state, task, std::move(host), binding->runOn);
    binding->adding = false;
    if (section)
        redraw();
}

QCoro::Task<void> taskTerminalsRemove(QPointer<TaskTerminalsSection> section, QPointer<StateContainer> state,
                                      QString taskId, QString runId)
{
    if (!section || !state)
        co_return;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(section));
    QPointer<TaskTerminalsNotifier> terminals(&state->read(taskTerminalsProvider));
    const std::optional<QString> failure = co_await terminals->remove(taskId, runId);
    if (!host)
        co_return;
    if (failure) {
        host->show({*failure});
        co_return;
    }
    UndoStep undo = [terminals, taskId, runId]() -> QCoro::Task<std::optional<QString>> {
        if (!terminals)
            co_return QStringLiteral("Couldn't put the terminal back.");
        co_return co_await terminals->restore(taskId, runId);
    };
    showUndoSnackBar(host, QStringLiteral("Terminal removed"), std::move(undo));
}

} // namespace

TaskTerminalsSection* makeBoundTaskTerminalsSection(StateContainer& state, const Task& task,
                                                    std::function<void(const QString& executionId)> open)
{
    auto binding = std::make_shared<TaskTerminalsBindingState>();
    auto* section = new TaskTerminalsSection(taskTerminalsInputsOf(state, task, *binding));
    QPointer<TaskTerminalsSection> guard(section);
    QPointer<StateContainer> container(&state);
    const QString taskId = task->id;

    auto redraw = std::make_shared<std::function<void()>>();
    *redraw = [guard, container, task, binding, redraw] {
        if (!guard || !container)
            return;
        // While a start waits for a room's computer, follow that room's store too.
        const std::optional<QString> room = container->read(taskTerminalStartRoomProvider(task->id)).state();
        if (room != binding->watchedRoom) {
            QObject::disconnect(binding->roomListen);
            binding->watchedRoom = room;
            if (room) {
                const std::weak_ptr<std::function<void()>> weak = redraw;
                binding->roomListen = listen(container->read(roomComputerProvider(*room)), guard.data(), [weak](const auto&) {
                    if (auto again = weak.lock(); again && *again)
                        (*again)();
                });
            }
        }
        guard->setInputs(taskTerminalsInputsOf(*container, task, *binding));
    };
    const auto again = [redraw](const auto&) {
        if (*redraw)
            (*redraw)();
    };
    listen(state.read(taskTerminalsProvider), section, again);
    listen(state.read(taskTerminalStartRoomProvider(taskId)), section, again);
    if (state.process())
        listen(state.read(computersProvider), section, again);
    listen(selectPreference(state.read(syncedPreferencesProvider), synced_prefs::objectPreference(QStringLiteral("terminals.default"))), section,
           again);
    // The section holds the loop of its redraw; it goes with the section.
    QObject::connect(section, &QObject::destroyed, [redraw, binding] {
        QObject::disconnect(binding->roomListen);
        *redraw = nullptr;
    });

    QObject::connect(section, &TaskTerminalsSection::addRequested, section, [guard, container, task, binding, redraw] {
        if (binding->adding)
            return;
        spawn(taskTerminalsAdd(guard, container, task, binding, [redraw] {
                  if (*redraw)
                      (*redraw)();
              }),
              "starting a terminal from the task's section");
    });
    QObject::connect(section, &TaskTerminalsSection::retryRequested, section, [container, taskId] {
        if (container)
            spawn(container->read(taskTerminalsProvider).retry(taskId), "reading a task's terminals again");
    });
    QObject::connect(section, &TaskTerminalsSection::removeRequested, section, [guard, container, taskId](const QString& runId) {
        spawn(taskTerminalsRemove(guard, container, taskId, runId), "removing a terminal from its task");
    });
    QObject::connect(section, &TaskTerminalsSection::runOnChosen, section, [container, binding, redraw](const QString& id) {
        binding->runOn = id;
        // The room: later starts without a choice run there until an own computer is used again.
        if (id == QLatin1String(kTerminalRunOnRoom) && container)
            container->read(syncedPreferencesProvider).set(QStringLiteral("terminals.default"), Json());
        if (*redraw)
            (*redraw)();
    });
    QObject::connect(section, &TaskTerminalsSection::openRequested, section,
                     [guard, taskId, open = std::move(open)](const QString& executionId) {
        if (open) {
            open(executionId);
            return;
        }
        if (guard)
            routerNavigateFrom(guard)(taskTerminalPath(taskId, executionId));
    });

    // After the first frame: this task's runs and the user's computers.
    QMetaObject::invokeMethod(
        section,
        [guard, container, taskId] {
            if (!guard || !container)
                return;
            spawn(container->read(taskTerminalsProvider).load(taskId), "reading a task's terminals");
            if (container->process())
                spawn(container->read(computersProvider).hydrate(), "reading the user's computers");
        },
        Qt::QueuedConnection);
    return section;
}

} // namespace tolvik
