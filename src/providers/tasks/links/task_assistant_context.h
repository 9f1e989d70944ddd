#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <optional>

namespace tolvik {

// What the task workspace tells the window's assistant bar: whether it wants the bar (not
// while tasks are being selected) and the mention token of the open task for the composer.
struct TaskAssistantContext
{
    bool hideBar = false;
    std::optional<QString> pageMention;

    bool operator==(const TaskAssistantContext&) const = default;
};

// Set by the tasks shell while it is shown, back to the default when it goes.
class TaskAssistantContextNotifier final : public StateNotifier<TaskAssistantContext>
{
public:
    TaskAssistantContextNotifier() : StateNotifier(TaskAssistantContext{}) {}
    void set(TaskAssistantContext context) { setState(std::move(context)); }
};

inline const Provider<TaskAssistantContextNotifier> taskAssistantContextProvider{
    "taskAssistantContextProvider", [](StateContainer&) { return std::make_unique<TaskAssistantContextNotifier>(); }};

} // namespace tolvik
