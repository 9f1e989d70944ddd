#pragma once

#include "models/tasks/list/task_grouping.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace tolvik {

class Pressable;

// What a group header offers beyond its group; each flag stands for a handler the
// owner connects (toggleRequested, openRequested).
struct TaskGroupHeaderOptions
{
    // Without it the header is a plain label: no chevron, no fill, no drops.
    bool toggleable = false;
    // The title becomes its own action beside the chevron.
    bool openable = false;
    // The header's minimum height and the trailing control's height.
    std::optional<int> rowHeight;
};

// The header above a group of tasks: its dot (the status or priority colour), the
// title in upper case, the count, and when toggleable a chevron, a hover fill and
// a drop target for dragged tasks.
class TaskGroupHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTouchMinHeight = 44;
    static constexpr double kBlockedOpacity = 0.4;

    TaskGroupHeader(const TaskGroup& group, TaskGroupHeaderOptions options = {}, QWidget* parent = nullptr);
    ~TaskGroupHeader() override;

    // The status colour, else the priority colour, else none.
    static std::optional<QColor> dotColorOf(const TaskGroupMeta& meta);

    const QString& key() const { return _key; }
    const QString& title() const { return _title; }
    qsizetype count() const { return _count; }
    const TaskGroupHeaderOptions& options() const { return _options; }
    std::optional<QColor> dotColor() const { return dotColorOf(_meta); }

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    // A dragged task is over the group (the owner tracks it).
    void setDropTarget(bool dropTarget);
    bool isDropTarget() const { return _dropTarget && _options.toggleable; }
    // The group cannot take the dragged task now: drawn dimmed.
    void setBlocked(bool blocked);
    // 0.4 while blocked, else 1; a plain label is never dimmed.
    double drawnOpacity() const;
    // Asked when a dragged task enters; none refuses every task.
    void setWillAccept(std::function<bool()> willAccept);
    // Shown at the end, 4 points from the right edge; the header takes it over.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return _trailing; }

    // Toggleable on a window narrower than the desktop width.
    bool touchMode() const;
    // rowHeight, else 44 in touch mode, else none.
    std::optional<int> minimumHeaderHeight() const;
    // Filled: hovered, pressed or a drop target.
    bool isHighlighted() const;

    // The chevron's button (the whole body without an open action); null for a plain label.
    Pressable* toggleButton() const { return _toggle; }
    Pressable* openButton() const { return _open; }

Q_SIGNALS:
    void toggleRequested();
    void openRequested();
    // A dragged task came over and was accepted; it may be dropped.
    void dragEntered();
    void dragLeft();
    void taskDropped(const QString& taskId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refreshHeights();
    void refreshChevron();
    void refreshOpacity();
    void watchWindow();

    QString _key;
    QString _title;
    qsizetype _count;
    TaskGroupMeta _meta;
    TaskGroupHeaderOptions _options;
    bool _collapsed = false;
    bool _dropTarget = false;
    bool _blocked = false;
    bool _hovered = false;
    bool _dragAccepted = false;
    std::function<bool()> _willAccept;
    QWidget* _body = nullptr;
    QWidget* _content = nullptr;
    QWidget* _chevron = nullptr;
    QWidget* _chevronBox = nullptr;
    Pressable* _toggle = nullptr;
    Pressable* _open = nullptr;
    QWidget* _trailing = nullptr;
    QGraphicsOpacityEffect* _dim = nullptr;
    QPointer<QWidget> _watchedWindow;
    bool _lastTouch = false;
};

} // namespace tolvik
