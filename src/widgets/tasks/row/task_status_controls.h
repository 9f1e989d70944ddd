#pragma once

#include "core/theme/brightness.h"
#include "models/tasks/records/task.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class AvatarImageSource;
class PersonAvatar;

enum class TaskStatusChipSize { sm, md };

// A task status as a pill: the 10-point status icon, 4 points and the label in 12-point medium
// weight, all in the status colour on a 9 % wash of it. Display only: takes no taps and leaves
// the cursor to its parent.
class TaskStatusChip : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kPadX = 12;
    static constexpr double kPadY = 2;
    static constexpr double kIcon = 10;
    static constexpr double kGap = 4;

    TaskStatusChip(TaskStatus status, TaskStatusChipSize size = TaskStatusChipSize::sm, QWidget* parent = nullptr);
    ~TaskStatusChip() override;

    TaskStatus status() const { return _status; }
    void setStatus(TaskStatus status);
    QString label() const;
    QFont labelFont() const;
    QColor color() const;
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter) { _painter = std::move(painter); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TaskStatus _status;
    TaskStatusChipSize _size;
    std::shared_ptr<TaskIconPainter> _painter;
};

// The six status choices of a status picker, always in the order backlog, todo, in progress,
// testing, done, cancelled: each with its label, a status icon painted at the picker's size and
// the status colour for `brightness`. An option's id is the status's wire value.
QList<PickerOption> taskStatusPickerOptions(Brightness brightness,
                                            std::shared_ptr<TaskIconPainter> painter = nullptr);
// The status an option id names; none for anything else.
std::optional<TaskStatus> taskStatusOfPickerId(const QVariant& id);

// The 28-point box of an unlabelled status control: the status icon centred, the small corner
// radius, an ink-10 wash while hovered or pressed when it can be tapped.
class TaskStatusTrigger : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kBox = 28;

    TaskStatusTrigger(TaskStatus status, int iconSize, bool interactive, QWidget* parent = nullptr);

    TaskStatus status() const { return _status; }
    bool interactive() const { return _interactive; }
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter) { _painter = std::move(painter); }

protected:
    QSize contentSize() const override { return {kBox, kBox}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    // A box that cannot change the status is not a disabled control: full strength, parent's cursor.
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }

private:
    TaskStatus _status;
    int _iconSize;
    bool _interactive;
    std::shared_ptr<TaskIconPainter> _painter;
};

struct TaskStatusMenuConfig
{
    QString taskId;
    TaskStatus status = TaskStatus::backlog;
    int iconSize = 14;
    // The current user may change this task's status; without it nothing opens.
    bool canChange = false;
    // The task page's form: the picker's own labelled chip ("Status").
    bool labelled = false;
};

// A task's status control. Where the status can change it opens the six-status picker and
// tells a picked status that differs from the one shown (picking the shown one tells nothing);
// the binding sends it to the task store. Otherwise it only shows the status.
class TaskStatusMenu : public QWidget
{
    Q_OBJECT

public:
    explicit TaskStatusMenu(TaskStatusMenuConfig config, QWidget* parent = nullptr);
    ~TaskStatusMenu() override;

    const TaskStatusMenuConfig& config() const { return _config; }
    QString taskId() const { return _config.taskId; }
    TaskStatus status() const { return _config.status; }
    void setStatus(TaskStatus status);
    void setCanChange(bool canChange);
    // A menu made before its task is known (a page's row, reused across tasks) names it here,
    // since a change is told with this id.
    void setTaskId(const QString& taskId) { _config.taskId = taskId; }

    // The picker, absent when the status cannot change in the unlabelled form.
    OptionPicker* picker() const { return _picker; }
    // The 28-point box of the unlabelled form; null in the labelled form.
    TaskStatusTrigger* trigger() const;
    // What a picked option does: tells statusChangeRequested when it differs from the shown status.
    void pick(TaskStatus status);
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter);

Q_SIGNALS:
    void statusChangeRequested(const QString& taskId, TaskStatus status);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    TaskStatusMenuConfig _config;
    std::shared_ptr<TaskIconPainter> _painter;
    QWidget* _content = nullptr;
    OptionPicker* _picker = nullptr;
    TaskStatusTrigger* _box = nullptr;
};

// One assignee of a task: an agent as a tinted circle with its picture or the agent glyph, a
// person as their avatar of twice the radius across.
class TaskAssigneeAvatar : public QWidget
{
    Q_OBJECT

public:
    TaskAssigneeAvatar(TaskAssignment assignment, double radius, QWidget* parent = nullptr);
    ~TaskAssigneeAvatar() override;

    const TaskAssignment& assignment() const { return _assignment; }
    bool isAgent() const { return _assignment.isAgent(); }
    // The agent's picture address when it has one; empty otherwise (the glyph is drawn).
    QString agentPicture() const;
    // The agent's picture is drawn (loaded); false while the glyph shows.
    bool showsAgentPicture() const;
    PersonAvatar* personAvatar() const { return _person; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskAssignment _assignment;
    double _radius;
    PersonAvatar* _person = nullptr;
    AvatarImageSource* _source = nullptr;
    std::shared_ptr<TaskIconPainter> _painter;
};

} // namespace tolvik
