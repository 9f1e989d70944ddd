#pragma once

#include "models/tasks/records/task.h"
#include "widgets/tasks/sections/task_section.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class TaskSectionAddPill;

struct TaskTeamSectionInputs
{
    QList<TaskAssignment> assignments;
    bool canEdit = false;
    // Whether the panel that adds or removes teammates can be opened from here.
    bool canInvite = false;
    std::optional<QString> currentUserId;
    // The user whose assignment is under way.
    std::optional<QString> assigningUserId;
    std::optional<QString> creatorName;
    Instant createdAt;

    bool operator==(const TaskTeamSectionInputs&) const = default;
};

// "Team": one pill per assignee, then "Assign yourself" (an editor not yet assigned) or "Add
// teammate", and the line naming who created the task and when.
class TaskTeamSection : public TaskSection
{
    Q_OBJECT

public:
    explicit TaskTeamSection(TaskTeamSectionInputs inputs, QWidget* parent = nullptr);
    ~TaskTeamSection() override;

    void setInputs(TaskTeamSectionInputs inputs);
    const TaskTeamSectionInputs& inputs() const { return _inputs; }

    // The assignee pills' texts, in order ("Bob", "Scout · Agent").
    QStringList pillTexts() const;
    // The user ids whose pill shows a spinner.
    QStringList busyPills() const;
    // The add pill, or nullptr when none is shown.
    TaskSectionAddPill* addPill() const;
    QString createdLine() const;

Q_SIGNALS:
    void assignSelfRequested();
    void inviteRequested();

private:
    void rebuild();

    TaskTeamSectionInputs _inputs;
    QWidget* _pills;
    QWidget* _created;
};

} // namespace tolvik
