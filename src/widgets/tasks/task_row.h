#pragma once

#include "models/tasks/task.h"
#include "models/tasks/task_row_menu_items.h"
#include "widgets/tasks/task_node_status.h"
#include "widgets/tasks/task_status_icons.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QKeyEvent;

namespace tolvik {

class AppSpinner;
class CycleChip;
class SourceLabel;
class TaskAssigneeStack;
class TaskExpandButton;
class TaskMetaLabel;
class TaskPriorityCell;
class TaskRowMenuButton;
class TaskSampleBadge;
class TaskStatusMenu;
class TaskSubtaskCount;
class TaskTrackingIndicator;

// The left padding of a row at a tree depth: 16 + 18 per level, at most six levels.
int rowPaddingLeft(int depth);

// "Today", "Tomorrow", "Yesterday", else "Mar 5" (no year): the calendar days between the
// date and now, both read in the local zone.
QString formatTaskDate(Instant date, Instant now);

// What a list shares among its rows so that a thousand of them build no font, path or
// picture each: the icon painter and the row's text fonts (rebuilt when the pack's type changes).
class TaskRowKit
{
public:
    TaskRowKit();
    ~TaskRowKit();
    TaskRowKit(const TaskRowKit&) = delete;
    TaskRowKit& operator=(const TaskRowKit&) = delete;

    const std::shared_ptr<TaskIconPainter>& icons() const { return _icons; }
    const QFont& titleFont();
    const QFont& dueFont();
    // How many times the fonts were built: once, then once per theme change.
    int fontBuilds() const { return _fontBuilds; }

private:
    void buildFonts();

    void refreshFonts();

    std::shared_ptr<TaskIconPainter> _icons;
    QString _fontKey;
    QFont _title;
    QFont _due;
    int _fontBuilds = 0;
};

// Everything a row shows, computed by the list. Fixed for one rendering: the list sets new inputs.
struct TaskRowInputs
{
    Task task;
    int depth = 0;
    bool isActive = false;
    bool isSelected = false;
    bool showCheckbox = false;
    bool hasChildren = false;
    bool isExpanded = false;
    bool isMuted = false;
    bool isDragging = false;
    bool isMoving = false;
    bool isTrashed = false;
    // The signed-in user may edit the task, and its mirror access lets its status change.
    bool canChangeStatus = false;
    // Someone listens to activation (click, Enter, Space); without it Enter and Space go to the key handler.
    bool activatable = true;
    // The title may be renamed in place (double click asks for it).
    bool renamable = false;
    // The loaded subtasks of the task, none when they were never loaded.
    std::optional<QList<Task>> loadedSubtasks;
    // The label of the task's cycle, none while it is not known.
    std::optional<QString> cycleLabel;
    bool cyclesShown = true;
    // The rows of the "…" menu; none: the row has no menu button.
    std::optional<QList<TaskRowMenuItem>> menu;
    // The mark at the end of the title; none: no mark.
    std::optional<TaskNodeStatusInput> nodeStatus;
    // The time the row is drawn for: due texts and whether the task is overdue read against it.
    Instant now;
    // The width of the row's window in points: below 768 the row is compact, and the cycle chip
    // shows from 1024.
    double windowWidth = 1280;
};

enum class TaskRowKeyAnswer { handled, ignored };
// Keys the row does not handle itself (key presses and releases alike).
using TaskRowKeyHandler = std::function<TaskRowKeyAnswer(const QKeyEvent&)>;

// One line of the task list: indented by depth, the expand slot, status and priority, the title
// block (or the title editor while renaming), cycle, due date, assignees and the "…" button; in
// the trash the assignees and the restore control only. It draws and reports: every decision is
// the list's, told back through the signals.
class TaskRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 768;
    static constexpr int kDueSlotWidth = 64;
    static constexpr int kAssigneeSlotWidth = 56;
    static constexpr int kRestoreSlotWidth = 112;
    static constexpr int kBox = 28;

    TaskRow(std::shared_ptr<TaskRowKit> kit, TaskRowInputs inputs, QWidget* parent = nullptr);
    ~TaskRow() override;

    void setInputs(TaskRowInputs inputs);
    const TaskRowInputs& inputs() const { return _in; }
    const Task& task() const { return _in.task; }

    void setKeyHandler(TaskRowKeyHandler handler) { _keyHandler = std::move(handler); }
    // Shown in place of the title block while given; the row takes it over. Null puts the title back
    // (the previous editor is deleted later).
    void setTitleEditor(QWidget* editor);
    QWidget* titleEditor() const { return _titleEditor; }
    // The trash's restore control; the row takes it over and shows it only in the trash.
    void setRestoreControl(QWidget* restore);

    bool isHovered() const { return _hovered; }
    bool isRowFocused() const { return _focused; }
    bool isCompact() const { return _in.windowWidth < kCompactBelow; }
    // 0.5 dragging, else 0.6 moving, else 1.
    double rowOpacity() const;
    QColor backgroundColor() const;
    bool paintsFocusRing() const;
    bool isOverdue() const;

    // The parts, for bindings and tests; the optional ones are null until first shown. Inputs of
    // another task id make a new status control and timer mark: bind them again.
    TaskStatusMenu* statusMenu() const { return _status; }
    TaskPriorityCell* priorityCell() const { return _priority; }
    TaskExpandButton* expandButton() const { return _expand; }
    TaskRowMenuButton* menuButton() const { return _menuButton; }
    TaskTrackingIndicator* trackingIndicator() const { return _tracking; }
    CycleChip* cycleChip() const { return _cycle; }
    TaskAssigneeStack* assigneeStack() const { return _assignees; }
    QWidget* dueSlot() const { return _dueSlot; }
    QWidget* assigneeSlot() const { return _assigneeSlot; }
    QWidget* titleBlock() const { return _titleBlock; }
    QWidget* checkbox() const { return _checkbox; }
    // The due date's text, empty without a due date.
    QString dueText() const;
    QColor dueColor() const;
    QColor titleColor() const;

Q_SIGNALS:
    void activated();
    void renameRequested();
    void contextMenuRequested(QPoint globalPosition);
    void longPressRequested(QPoint globalPosition);
    void expandToggled();
    void statusChangeRequested(const QString& taskId, tolvik::TaskStatus status);
    void menuActionChosen(tolvik::TaskRowMenuAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void apply(const TaskRowInputs* before);
    void applyTitleBlock();
    void applyTrailing();
    void applyLook();
    void applyInteraction();
    void setHovered(bool hovered);
    void setFocusedFlag(bool focused);
    bool reactsToInput() const;
    bool handleKey(QKeyEvent* event, bool press);

    std::shared_ptr<TaskRowKit> _kit;
    TaskRowInputs _in;
    TaskRowKeyHandler _keyHandler;
    bool _hovered = false;
    bool _focused = false;
    bool _lastPointerWasTouch = false;
    bool _pressedInside = false;

    QHBoxLayout* _line = nullptr;
    QWidget* _checkbox = nullptr;
    QWidget* _expandSlot = nullptr;
    TaskExpandButton* _expand = nullptr;
    QWidget* _statusSlot = nullptr;
    TaskStatusMenu* _status = nullptr;
    TaskPriorityCell* _priority = nullptr;
    QWidget* _titleBlock = nullptr;
    QHBoxLayout* _titleLine = nullptr;
    QWidget* _titleText = nullptr;
    SourceLabel* _source = nullptr;
    QString _sourceKey;
    TaskTrackingIndicator* _tracking = nullptr;
    AppSpinner* _moving = nullptr;
    TaskSampleBadge* _sample = nullptr;
    TaskMetaLabel* _blocked = nullptr;
    TaskSubtaskCount* _subtasks = nullptr;
    QWidget* _attachments = nullptr;
    TaskNodeStatus* _node = nullptr;
    QPointer<QWidget> _titleEditor;
    CycleChip* _cycle = nullptr;
    QWidget* _dueSlot = nullptr;
    QWidget* _assigneeSlot = nullptr;
    TaskAssigneeStack* _assignees = nullptr;
    TaskRowMenuButton* _menuButton = nullptr;
    QWidget* _restoreSlot = nullptr;
    QPointer<QWidget> _restore;
};

} // namespace tolvik
