#pragma once

#include <array>

namespace tolvik {

// What a task can get as a child from its row or page.
enum class TaskChildKind { subtask, thread, document, terminal };

// The child kinds a task row's add-child menu offers, in the menu's order.
inline constexpr std::array<TaskChildKind, 4> taskRowChildKinds{TaskChildKind::subtask, TaskChildKind::thread,
                                                               TaskChildKind::document, TaskChildKind::terminal};

} // namespace tolvik
