#include "widgets/tasks/editor/task_editor_focus_dropper.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tolvik {

TaskEditorFocusDropper::TaskEditorFocusDropper(QWidget* page) : QObject(page), _page(page)
{
    // An application filter sees presses before (and even when) a child takes them.
    qApp->installEventFilter(this);
}

TaskEditorFocusDropper::~TaskEditorFocusDropper()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QWidget* TaskEditorFocusDropper::textFieldAround(QWidget* focused)
{
    QWidget* editable = nullptr;
    for (QWidget* at = focused; at; at = at->parentWidget()) {
        if (qobject_cast<QLineEdit*>(at))
            return at;
        if (!editable && (qobject_cast<QPlainTextEdit*>(at) || qobject_cast<QTextEdit*>(at)))
            editable = at;
    }
    return editable;
}

bool TaskEditorFocusDropper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !_page)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || (target != _page && !_page->isAncestorOf(target)))
        return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !focused->isVisible() || (focused != _page && !_page->isAncestorOf(focused)))
        return false;
    QWidget* field = textFieldAround(focused);
    if (!field)
        return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(at))
        return false;
    focused->clearFocus();
    return false;
}

} // namespace tolvik
