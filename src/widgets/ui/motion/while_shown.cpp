#include "widgets/ui/motion/while_shown.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QWidget>

namespace tolvik {

WhileShown::WhileShown(QWidget* widget, std::function<void()> start, std::function<void()> stop, bool wanted)
    : QObject(widget), _start(std::move(start)), _stop(std::move(stop)), _wanted(wanted),
      // A minimised window's widgets stay "visible" but had their hide events.
      _shown(widget->isVisible() && !widget->window()->isMinimized())
{
    if (_shown)
        _shownAs = &typeid(*widget);
    widget->installEventFilter(this);
    sync();
}

WhileShown::WhileShown(QWidget* widget, QAbstractAnimation* animation, bool wanted)
    : WhileShown(widget, {}, {}, false)
{
    _animation = animation;
    _start = [this] {
        if (_animation && _animation->state() != QAbstractAnimation::Running)
            _animation->start();
    };
    _stop = [this] {
        if (_animation)
            _animation->stop();
    };
    setWanted(wanted);
}

void WhileShown::setWanted(bool wanted)
{
    _wanted = wanted;
    sync();
}

bool WhileShown::eventFilter(QObject* watched, QEvent* event)
{
    // A widget gets these when it or any widget around it shows or hides, and
    // (spontaneous ones) when its window is minimised or restored.
    if (event->type() == QEvent::Show || event->type() == QEvent::Polish) {
        // Shown or polished, the widget is whole: remember what it is.
        _shownAs = &typeid(*watched);
    }
    if (event->type() == QEvent::Show) {
        _shown = true;
        sync();
    } else if (event->type() == QEvent::Hide) {
        _shown = false;
        if (destroying(watched)) {
            // The loop dies with the widget; its stop would touch freed members.
            _start = nullptr;
            _stop = nullptr;
            _running = false;
        }
        sync();
    }
    return QObject::eventFilter(watched, event);
}

bool WhileShown::destroying(QObject* watched) const
{
    return _shownAs && typeid(*watched) != *_shownAs;
}

void WhileShown::sync()
{
    const bool run = _wanted && _shown;
    if (run == _running)
        return;
    _running = run;
    if (run) {
        if (_start)
            _start();
    } else if (_stop) {
        _stop();
    }
}

} // namespace tolvik
