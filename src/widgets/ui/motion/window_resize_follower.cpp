#include "widgets/ui/motion/window_resize_follower.h"

#include <QEvent>
#include <QWidget>

namespace tolvik {

WindowResizeFollower::WindowResizeFollower(QWidget* owner) : QObject(owner), _owner(owner) {}

void WindowResizeFollower::follow()
{
    QWidget* top = _owner->window();
    if (top == _owner || top == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = top;
    top->installEventFilter(this);
}

bool WindowResizeFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Resize)
        Q_EMIT windowResized();
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik

#include "moc_window_resize_follower.cpp"
