#include "widgets/ui/window_resize_follower.h"

#include <QEvent>
#include <QWidget>

namespace tolvik {

WindowResizeFollower::WindowResizeFollower(QWidget* owner, std::function<void()> onResize)
    : QObject(owner), _owner(owner), _onResize(std::move(onResize))
{
}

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
        _onResize();
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
