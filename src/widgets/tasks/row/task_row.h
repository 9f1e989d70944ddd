#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_row_menu_items.h"
#include "widgets/tasks/row/task_node_status.h"
#include "widgets/display/task_status_icons.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace tolvik {

class AppSpinner;
class AppTransition;
class AvatarImageSource;
class CoarseLongPress;
class SourceLabel;
class TaskBadgePainter;
class TaskRowMenuButton;
class TaskSampleBadge;
class TaskStatusMenu;
class TaskTrackingIndicator;

// The left padding of a row at a tree depth: 16 + 18 per level, at most six levels.
int rowPaddingLeft(int depth);

// "Today", "Tomorrow", "Yesterday", else "Mar 5" (no year): the calendar days between the
// date and now, both read in the local zone.
QString formatTaskDate(Instant date, Instant now);

// What a list shares among its rows so that a thousand of them build no font, path or
// picture each: the icon and badge painters and the row's fonts (rebuilt when the pack's type
// changes).
class TaskRowKit
{
public:
    TaskRowKit();
    ~TaskRowKit();
    TaskRowKit(const TaskRowKit&) = delete;
    TaskRowKit& operator=(const TaskRowKit&) = delete;

    const std::shared_ptr<TaskIconPainter>& icons() const { return _icons; }
    TaskBadgePainter& badges() { return *_badges; }
    const QFont& titleFont();
    const QFont& dueFont();
    // The blocked label's glyph and text, the cycle pill's label and the expand chevron.
    const QFont& metaIconFont();
    const QFont& metaFont();
    const QFont& pillFont();
    const QFont& chevronFont();
    // How many times the fonts were built: once, then once per theme change.
    int fontBuilds() const { return _fontBuilds; }

private:
    void buildFonts();

    void refreshFonts();

    std::shared_ptr<TaskIconPainter> _icons;
    std::unique_ptr<TaskBadgePainter> _badges;
    QString _fontKey;
    QFont _title;
    QFont _due;
    QFont _metaIcon;
    QFont _meta;
    QFont _pill;
    QFont _chevron;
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

// The places of a row, from left to right; the title block's marks follow the title.
enum class TaskRowPart {
    checkbox,
    expand,
    status,
    priority,
    title,
    source,
    timer,
    moving,
    sample,
    blocked,
    subtasks,
    attachments,
    nodeStatus,
    cycle,
    due,
    assignees,
    menu,
    restore,
};
inline constexpr int kTaskRowPartCount = int(TaskRowPart::restore) + 1;

// One line of the task list: indented by depth, the expand slot, status and priority, the title
// block (or the title editor while renaming), cycle, due date, assignees and the "…" button; in
// the trash the assignees and the restore control only. It draws and reports: every decision is
// the list's, told back through the signals.
// The row paints its parts itself and finds them again for the pointer, tooltips and screen
// readers; the status picker and the "…" menu are made the first time they open, so a long list
// of rows holds next to no child widgets. A row takes new inputs in place (a list reuses it) and
// lays out and repaints only when something it shows changed.
class TaskRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 768;
    static constexpr int kDueSlotWidth = 64;
    static constexpr int kAssigneeSlotWidth = 56;
    static constexpr int kRestoreSlotWidth = 112;
    static constexpr int kBox = 28;
    static constexpr int kHeight = kBox + 8;

    TaskRow(std::shared_ptr<TaskRowKit> kit, TaskRowInputs inputs, QWidget* parent = nullptr);
    ~TaskRow() override;

    // Takes new inputs; returns whether anything shown changed (only then is the row laid out
    // and painted again).
    bool setInputs(TaskRowInputs inputs);
    // The same inputs with another value of the task (the list's per-task change).
    bool setTask(Task task);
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

    // Where a part sits in the row; empty while the row does not show or reserve it (the due
    // slot and the assignee box are reserved empty in wide windows).
    QRect partRect(TaskRowPart part) const;
    bool showsPart(TaskRowPart part) const { return !partRect(part).isEmpty(); }
    // The part under a point of the row, none over the background.
    std::optional<TaskRowPart> partAt(QPoint position) const;
    // The tooltip and the screen readers' name of a part; empty when it has none.
    QString partToolTip(TaskRowPart part) const;
    QString partAccessibleName(TaskRowPart part) const;
    // The "…" button is drawn now: narrow window, hovered or focused row, or its menu open.
    bool menuButtonShown() const;
    // The expand chevron's turn: 0 (right) .. 90 (down), following its 150 ms turn.
    double expandTurnDegrees() const;

    // The status picker and the "…" menu, each made on first use (a click, a long press, the
    // menu key or a screen reader's press) and kept while the row shows the same task.
    void openStatusPicker();
    void openMenu();
    // Null until first opened; another task id drops them again.
    TaskStatusMenu* statusMenu() const { return _status; }
    TaskRowMenuButton* menuButton() const { return _menuButton; }
    // The timer mark of the row's task, for its binding; another task id makes a new one.
    TaskTrackingIndicator* trackingIndicator() const { return _tracking; }

    // The due date's text, empty without a due date.
    QString dueText() const;
    QColor dueColor() const;
    QColor titleColor() const;
    // Paint events the row has had, for the list's repaint counts.
    int paintCount() const { return _paints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated();
    void renameRequested();
    void contextMenuRequested(QPoint globalPosition);
    void longPressRequested(QPoint globalPosition);
    void expandToggled();
    void statusChangeRequested(const QString& taskId, tolvik::TaskStatus status);
    void menuActionChosen(tolvik::TaskRowMenuAction action);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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
    void apply(const TaskRowInputs* before);
    void applyChildren();
    void applyInteraction();
    void applyOpacity();
    void layOutParts();
    void placeChildren();
    void ensureLaidOut() const;
    int lineHeightHint() const;
    void paintParts(QPainter& painter);
    void setHovered(bool hovered);
    void setFocusedFlag(bool focused);
    void setHotPart(std::optional<TaskRowPart> part);
    bool reactsToInput() const;
    bool handleKey(QKeyEvent* event, bool press);
    bool partTakesPress(TaskRowPart part) const;
    void pressPart(TaskRowPart part);
    void refreshMenuButton();
    void refreshPhotos();

    std::shared_ptr<TaskRowKit> _kit;
    TaskRowInputs _in;
    TaskRowKeyHandler _keyHandler;
    bool _hovered = false;
    bool _focused = false;
    // What the pointer last did: a touch, and whether a press gave the focus (no ring for either).
    struct PointerState
    {
        bool lastWasTouch = false;
        bool gaveFocus = false;
    };
    PointerState _pointer;
    bool _pressedInside = false;
    std::optional<TaskRowPart> _hotPart;
    std::optional<TaskRowPart> _pressedPart;
    int _paints = 0;

    // Where each part sits; laid out again only when the shown values or the width change.
    mutable bool _layoutDirty = true;
    bool _inLayout = false;
    std::array<QRect, kTaskRowPartCount> _rects{};
    // The title block's whole slot: the editor stands there while renaming.
    QRect _block;
    QString _titleShown;
    QString _pillShown;

    std::unique_ptr<AppTransition> _turn;
    CoarseLongPress* _longPress = nullptr;
    TaskTrackingIndicator* _tracking = nullptr;
    TaskStatusMenu* _status = nullptr;
    TaskRowMenuButton* _menuButton = nullptr;
    SourceLabel* _source = nullptr;
    QString _sourceKey;
    AppSpinner* _moving = nullptr;
    TaskSampleBadge* _sample = nullptr;
    TaskNodeStatus* _node = nullptr;
    std::array<AvatarImageSource*, 3> _photos{};
    QPointer<QWidget> _titleEditor;
    QPointer<QWidget> _restore;
    // Screen readers' handles of the painted parts, made when first asked for.
    mutable std::array<unsigned, kTaskRowPartCount> _accessibleIds{};

    friend class TaskRowAccessible;
    friend class TaskRowPartAccessible;
};

} // namespace tolvik
