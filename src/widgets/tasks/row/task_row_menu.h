#pragma once

#include "models/tasks/list/task_row_menu_items.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;
class CoarseLongPress;

// The rows of a task's menu: choosing one closes the menu first, then tells `chosen`.
QList<QWidget*> taskRowMenuRows(const QList<TaskRowMenuItem>& items, AnchoredMenuController& controller,
                                const std::function<void(TaskRowMenuAction)>& chosen);

// The "…" box of a task row: 28 points, ink 60, filled with ink 8 and ink 90 while hot, the focus
// ring while it holds keyboard focus. Drawn only when shown (see TaskRowMenuButton), but it takes
// clicks either way.
class TaskRowMenuTrigger final : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kBox = 28;

    explicit TaskRowMenuTrigger(QWidget* parent = nullptr);

    void setShown(bool shown);
    bool isShown() const { return _shown; }

protected:
    QSize contentSize() const override { return {kBox, kBox}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _shown ? AppInteraction::paintOpacity() : 0.0; }

private:
    bool _shown = true;
};

// A task row's "…" button and the menu below it (aligned to its end, 224 points wide; a sheet on
// narrow windows). Fully visible on narrow windows, while the row is hovered or focused, while it
// holds keyboard focus and while its menu is open; otherwise transparent but still clickable.
class TaskRowMenuButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMenuWidth = 224;

    explicit TaskRowMenuButton(QWidget* parent = nullptr);

    // The task's title ("Actions for " it, or "Untitled task").
    void setTitle(const QString& title);
    void setItems(QList<TaskRowMenuItem> items);
    // The row is hovered or focused.
    void setRowVisible(bool visible);

    const QList<TaskRowMenuItem>& items() const { return _items; }
    TaskRowMenuTrigger* trigger() const { return _trigger; }
    AnchoredMenu* menu() const { return _menu; }
    bool isShownNow() const;

Q_SIGNALS:
    void actionChosen(tolvik::TaskRowMenuAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshShown();

    QList<TaskRowMenuItem> _items;
    AnchoredMenu* _menu = nullptr;
    QPointer<TaskRowMenuTrigger> _trigger;
    QString _label;
    bool _rowVisible = false;
    bool _menuOpen = false;
};

// The same menu over a row or card that `content` draws: it opens at the pointer on a secondary
// click or a long press, below the point and aligned to its start, 224 points wide.
class TaskRowMenu : public QObject
{
    Q_OBJECT

public:
    explicit TaskRowMenu(QWidget* content);

    void setItems(QList<TaskRowMenuItem> items);
    const QList<TaskRowMenuItem>& items() const { return _items; }
    // Opens the menu at a point on the screen.
    void openAt(QPoint globalPos);
    AnchoredMenu* menu() const { return _menu; }

Q_SIGNALS:
    void actionChosen(tolvik::TaskRowMenuAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _content;
    QList<TaskRowMenuItem> _items;
    AnchoredMenu* _menu = nullptr;
    CoarseLongPress* _longPress = nullptr;
};

} // namespace tolvik
