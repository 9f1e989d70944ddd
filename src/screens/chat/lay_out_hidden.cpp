#include "screens/chat/lay_out_hidden.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

namespace tolvik {

namespace {

// What a show tells first, told now (a widget not on show only notes its moves and resizes).
void layOutHiddenTellGeometry(QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
        widget->setAttribute(Qt::WA_PendingMoveEvent, false);
        QMoveEvent move(widget->pos(), widget->pos());
        QCoreApplication::sendEvent(widget, &move);
    }
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resize);
    }
}

template<typename Visit>
void layOutHiddenChildren(QWidget* widget, const Visit& visit)
{
    // A copy: a resize may add or remove parts.
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (!child->isWidgetType())
            continue;
        auto* part = static_cast<QWidget*>(child);
        if (!part->isWindow() && !part->isHidden())
            visit(part);
    }
}

// Top down, as a show goes: a layout places its parts, which then lay out their own.
void layOutHiddenDown(QWidget* widget)
{
    widget->ensurePolished();
    // A show tells assistive tools of each part, which makes the part's interface first (also
    // with none listening).
    (void)QAccessible::queryAccessibleInterface(widget);
    if (QLayout* layout = widget->layout())
        layout->activate();
    layOutHiddenTellGeometry(widget);
    layOutHiddenChildren(widget, layOutHiddenDown);
}

// A layout's activation marks its widget's parent layout for another pass; bottom up, every
// layout ends current (the geometry is already right, so this moves nothing).
void layOutHiddenUp(QWidget* widget)
{
    layOutHiddenChildren(widget, layOutHiddenUp);
    if (QLayout* layout = widget->layout())
        layout->activate();
    layOutHiddenTellGeometry(widget);
}

void layOutHiddenOnce(QWidget* root)
{
    if (!root || root->isVisible())
        return;
    layOutHiddenDown(root);
    layOutHiddenUp(root);
}

} // namespace

void layOutHidden(QWidget* root)
{
    layOutHiddenOnce(root);
    // A scroll area shows or hides its bars on the next turn, which moves its viewport again.
    if (root)
        QTimer::singleShot(0, root, [root] { layOutHiddenOnce(root); });
}

} // namespace tolvik
