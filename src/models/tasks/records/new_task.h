#pragma once

#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// Wire values: "backlog", "todo", "in_progress", "testing", "done", "cancelled".
enum class TaskStatus { backlog, todo, inProgress, testing, done, cancelled };
// Wire values: "urgent", "high", "medium", "low", "none".
enum class TaskPriority { urgent, high, medium, low, none };

QString wireValue(TaskStatus status);
QString wireValue(TaskPriority priority);
// "To Do", "In Progress", ...
QString displayName(TaskStatus status);
QString displayName(TaskPriority priority);

// Exact, case-sensitive matches; anything else reads as backlog / medium.
TaskStatus taskStatusFromString(QStringView wire);
TaskPriority taskPriorityFromString(QStringView wire);

// The same wire value as wireValue; kept for the readers that want "no match" apart.
QString taskStatusWireName(TaskStatus status);
std::optional<TaskStatus> taskStatusFromWire(QStringView wire);
std::optional<TaskPriority> taskPriorityFromWire(QStringView wire);

// A task to create in the task store; fields left out take the store's defaults.
struct NewTaskRequest
{
    QString creatorId;
    QString description;
    QString title;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    std::optional<double> estimatedHours;
    // None: an empty body.
    std::optional<QString> questDocument;
    QStringList parentIds;
    TaskPriority priority = TaskPriority::high;
    TaskStatus status = TaskStatus::todo;
};

// The task store refused a task without parents whose title repeats an
// existing top-level task. Holds the caller's title as given.
class DuplicateTaskException : public std::runtime_error
{
public:
    explicit DuplicateTaskException(const QString& title)
        : std::runtime_error(
              QString(QStringLiteral("DuplicateTaskException: \"") + title + QStringLiteral("\" already exists")).toStdString())
        , _title(title)
    {
    }

    const QString& title() const noexcept { return _title; }

private:
    QString _title;
};

} // namespace tolvik
