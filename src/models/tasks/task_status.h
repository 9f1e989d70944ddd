#pragma once

#include <QString>

#include <optional>

namespace tolvik {

enum class TaskStatus { backlog, todo, inProgress, testing, done, cancelled };

// The wire value ("in_progress", ...).
QString taskStatusWireName(TaskStatus status);
// The status with that wire value, or nothing.
std::optional<TaskStatus> taskStatusFromWire(const QString& wire);

} // namespace tolvik
