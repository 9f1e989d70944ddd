#include "widgets/tasks/row/task_row_menu.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/gesture.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {
namespace {

constexpr char32_t kTaskRowMenuGlyph = 0xE0B7; // ellipsis
constexpr int kTaskRowMenuDesktopWidth = 768;

} // namespace

QList<QWidget*> taskRowMenuRows(const QList<TaskRowMenuItem>& items, AnchoredMenuController& controller,
                                const std::function<void(TaskRowMenuAction)>& chosen)
{
    QList<QWidget*> rows;
    for (const TaskRowMenuItem& item : items) {
        if (item.separatorBefore)
            rows.append(new MenuSeparator);
        auto* row = new MenuRow(item.label);
        row->setObjectName(QStringLiteral("taskRowMenu-") + taskRowMenuKey(item.action));
        row->setLeading(MenuMark::ofGlyph(item.glyph));
        row->setDestructive(item.destructive);
        const TaskRowMenuAction action = item.action;
        QObject::connect(row, &AppInteraction::tapped, row, [&controller, chosen, action] {
            // The menu goes first; the action does not hold it open.
            const std::function<void(TaskRowMenuAction)> tell = chosen;
            controller.close();
            if (tell)
                tell(action);
        });
        rows.append(row);
    }
    return rows;
}

TaskRowMenuTrigger::TaskRowMenuTrigger(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("taskRowMenuButton"));
    setTouchTarget(false);
}

void TaskRowMenuTrigger::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    update();
}

void TaskRowMenuTrigger::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double radius = tokens.radii.medium;
    if (state.hot()) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, tokens.ink(8));
    }
    paintAppGlyph(painter, box, kTaskRowMenuGlyph, 16, state.hot() ? tokens.ink(90) : tokens.ink(60));
    // Inside the box: a ring round it is cut away by the row.
    paintFocusRing(painter, box, radius, tokens, focusProgress());
}

TaskRowMenuButton::TaskRowMenuButton(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskRowMenu"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = kMenuWidth;
    options.onOpenChanged = [this](bool open) {
        _menuOpen = open;
        refreshShown();
    };
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new TaskRowMenuTrigger;
            trigger->setToolTip(_label);
            trigger->setAccessibleName(_label);
            connect(trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            trigger->installEventFilter(this);
            _trigger = trigger;
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            return taskRowMenuRows(_items, controller, [this](TaskRowMenuAction action) { Q_EMIT actionChosen(action); });
        },
        options, this);
    layout->addWidget(_menu);
    setTitle(QString());
    refreshShown();
}

void TaskRowMenuButton::setTitle(const QString& title)
{
    _label = QStringLiteral("Actions for ") + (title.isEmpty() ? QStringLiteral("Untitled task") : title);
    if (_trigger) {
        _trigger->setToolTip(_label);
        _trigger->setAccessibleName(_label);
    }
}

void TaskRowMenuButton::setItems(QList<TaskRowMenuItem> items)
{
    _items = std::move(items);
    if (_menu->isOpen())
        _menu->refresh();
}

void TaskRowMenuButton::setRowVisible(bool visible)
{
    _rowVisible = visible;
    refreshShown();
}

bool TaskRowMenuButton::isShownNow() const
{
    const QWidget* top = window();
    const bool narrow = top && top->width() < kTaskRowMenuDesktopWidth;
    return narrow || _rowVisible || _menuOpen || (_trigger && _trigger->hasFocus());
}

void TaskRowMenuButton::refreshShown()
{
    if (_trigger)
        _trigger->setShown(isShownNow());
}

bool TaskRowMenuButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _trigger) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Show:
            refreshShown();
            break;
        default:
            break;
        }
    }
    if (event->type() == QEvent::Resize && watched == window())
        refreshShown();
    return QWidget::eventFilter(watched, event);
}

TaskRowMenu::TaskRowMenu(QWidget* content) : QObject(content), _content(content)
{
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = TaskRowMenuButton::kMenuWidth;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController&) -> QWidget* {
            // The content itself is the anchor; this stand-in only gives the menu a place.
            auto* anchor = new QWidget;
            anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
            return anchor;
        },
        [this](AnchoredMenuController& controller) {
            return taskRowMenuRows(_items, controller, [this](TaskRowMenuAction action) { Q_EMIT actionChosen(action); });
        },
        options, content);
    _menu->setObjectName(QStringLiteral("taskRowContextMenu"));
    _menu->setAttribute(Qt::WA_TransparentForMouseEvents);
    _menu->setGeometry(content->rect());
    _menu->lower();
    _longPress = new CoarseLongPress(content);
    connect(_longPress, &CoarseLongPress::longPressed, this,
            [this](QPointF globalPosition) { openAt(globalPosition.toPoint()); });
    content->installEventFilter(this);
}

void TaskRowMenu::setItems(QList<TaskRowMenuItem> items)
{
    _items = std::move(items);
    if (_menu->isOpen())
        _menu->refresh();
}

void TaskRowMenu::openAt(QPoint globalPos)
{
    if (!_content || !_content->window())
        return;
    _menu->open(_content->window()->mapFromGlobal(globalPos));
}

bool TaskRowMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content) {
        if (event->type() == QEvent::Resize)
            _menu->setGeometry(_content->rect());
        if (event->type() == QEvent::ContextMenu) {
            openAt(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
