#pragma once

#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

enum class TaskPriority { urgent, high, medium, low, none };

// A task to create in the task store; fields left out take the store's defaults.
struct NewTaskRequest
{
    QString creatorId;
    QString description;
    QString title;
    std::optional<Instant> dueDate;
    TaskPriority priority = TaskPriority::high;
};

// The task store refused a task without parents whose title repeats an
// existing top-level task.
class DuplicateTaskException : public std::runtime_error
{
public:
    explicit DuplicateTaskException(const QString& title)
        : std::runtime_error(QString(QStringLiteral("A task named \"") + title + QStringLiteral("\" already exists")).toStdString())
    {
    }
};

} // namespace tolvik
