#pragma once

#include "models/tasks/list/task_grouping.h"
#include "utils/time/clock.h"
#include "widgets/tasks/row/task_drag.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace tolvik {

class KeyedList;
class StateContainer;
class TaskCard;
class TaskEmptyState;
class TaskStoreGroupWrites;
struct TaskCardInputs;
struct TaskRowMenuEntry;

struct TasksKanbanInputs
{
    // The task open in the workspace: its card shows the focus ring.
    std::optional<QString> selectedTaskId;
    // The search text is not blank (the empty state says so).
    bool searchActive = false;
    bool operator==(const TasksKanbanInputs&) const = default;
};

namespace task_kanban {
inline constexpr int kMargin = 16;
inline constexpr int kColumnGap = 12;
inline constexpr int kMinColumnWidth = 280;
inline constexpr int kCardGap = 8;
inline constexpr int kEntranceStepMs = 30;
inline constexpr int kEntranceCapMs = 300;
inline constexpr int kEntranceMs = 180;

// A column's width for `columns` columns in a view `width` wide: they share the room, never
// narrower than 280 (the row then scrolls).
double columnWidth(double width, int columns);
// When the card at `position` of its column appears: 30 ms a place, at most 300.
int entranceDelayMs(int position);
// The board's columns for a grouping: the five status columns (no cancelled one), one empty
// "All tasks" column without grouping; none when a grouping has no tasks.
QList<TaskGroup> columnsFor(TaskGroupBy groupBy, const QList<TaskGroup>& groups);
// What follows the pointer while `task`'s card is dragged: a copy 280 wide, without the focus
// ring or taps, on the surface colour with the large corner radius and the deep shadow.
RaisedDragImage dragImage(const Task& task, const Clock* clock);
// The lifted copy of a card with these inputs (no focus ring, no taps).
RaisedDragImage dragImage(TaskCardInputs card);
} // namespace task_kanban

// One card in its column, with its entrance: hidden until its delay passes, then faded in and
// lifted into place. Recycled by the column's list: a rebind to another task starts again.
class TaskKanbanCardEntry : public QWidget
{
    Q_OBJECT

public:
    explicit TaskKanbanCardEntry(QWidget* parent = nullptr);
    ~TaskKanbanCardEntry() override;

    TaskCard* card() const { return _card; }
    const QString& taskId() const { return _taskId; }
    // Shows `task` after `delayMs` on `scheduler`; a card already seen (`seen`) shows at once.
    void bind(const QString& taskId, int delayMs, bool seen, Scheduler& scheduler);
    void unbind();
    bool entered() const { return _entered; }
    // While dragged the card in place shows faintly.
    void setDragging(bool dragging);
    bool isDragging() const { return _dragging; }
    double drawnOpacity() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void enteredNow(const QString& taskId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void enter();
    void place();

    TaskCard* _card;
    QString _taskId;
    bool _entered = false;
    bool _dragging = false;
    double _progress = 1; // 0 hidden and shifted, 1 in place
    TimerHandle _timer;
    QVariantAnimation* _fade = nullptr;
};

// The board view of the task workspace: one column per group of the current grouping, side by
// side in a horizontal scroll, each its group header over a list of cards. A card dropped on
// another column takes that column's value (status, priority, project, team or assignee).
class TasksKanbanView : public QWidget
{
    Q_OBJECT

public:
    // `scheduler` runs the cards' entrances and `clock` dates them; none: the process's.
    TasksKanbanView(StateContainer& state, TasksKanbanInputs inputs, QWidget* parent = nullptr,
                    Scheduler* scheduler = nullptr, const Clock* clock = nullptr);
    ~TasksKanbanView() override;

    void setInputs(TasksKanbanInputs inputs);
    const TasksKanbanInputs& inputs() const { return _inputs; }

    bool grouped() const { return _groupBy != TaskGroupBy::none; }
    QStringList columnKeys() const;
    const QList<TaskGroup>& columns() const { return _columns; }
    bool showsEmptyState() const;
    QScrollArea* scroller() const { return _scroll; }
    QWidget* columnWidget(const QString& key) const;
    KeyedList* columnList(const QString& key) const;
    // The width each column has now.
    int shownColumnWidth() const;

    // Whether the card of `task` may be dragged: grouped, editable and the grouped field open.
    bool canDrag(const Task& task) const;
    // Whether a column takes dropped tasks.
    bool acceptsDrops(const QString& columnKey) const;
    // The key of the column a dragged card is over.
    std::optional<QString> dropTargetKey() const { return _dropTarget; }
    // The drag image of `task`'s card (task_kanban::dragImage) by the board's clock.
    QPixmap dragImageFor(const Task& task);
    // What the board's card of `task` is given, the focus ring aside.
    TaskCardInputs cardInputsFor(const Task& task) const;
    // What the columns do as a dragged task enters, leaves and drops (true: accepted).
    bool dragEnter(const QString& columnKey);
    void dragLeave(const QString& columnKey);
    bool drop(const QString& columnKey, const QString& taskId);

Q_SIGNALS:
    void openTaskRequested(const QString& taskId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column;
    void rebuild();
    void layoutColumns();
    void setDropTarget(std::optional<QString> key);
    TaskKanbanCardEntry* entryOfCard(QObject* card) const;
    std::optional<QString> columnAt(const QPointF& global) const;
    bool cardPointerEvent(QObject* card, QEvent* event);
    void beginPointerDrag();
    void movePointerDrag(const QPointF& global);
    void endPointerDrag(const QPointF& global, bool drops);
    std::optional<Task> taskById(const QString& taskId) const;
    TaskRowMenuEntry menuEntryFor(const Task& task) const;

    QPointer<StateContainer> _state;
    TasksKanbanInputs _inputs;
    TaskGroupBy _groupBy = TaskGroupBy::none;
    QList<TaskGroup> _columns;
    std::vector<std::unique_ptr<Column>> _columnViews;
    QScrollArea* _scroll;
    QWidget* _row;
    TaskEmptyState* _empty = nullptr;
    std::optional<QString> _dropTarget;
    std::shared_ptr<TaskStoreGroupWrites> _writes;
    QPoint _dragHotSpot;
    QSize _dragFaceSize;
    // A card's drag by the pointer: the card pressed, where, and the copy that follows it.
    QPointer<TaskKanbanCardEntry> _pressedCard;
    QPointF _pressedAt;
    QPointer<QLabel> _ghost;
    QPoint _ghostHotSpot;
    QString _draggedTaskId;
    Scheduler* _scheduler;
    const Clock* _clock;
};

} // namespace tolvik
