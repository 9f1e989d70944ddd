#include "widgets/panels/docks_on_widen.h"

#include "widgets/panels/adaptive_layout.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tolvik {

DocksOnWiden::DocksOnWiden(QWidget* page, std::function<void()> removeRoute, std::function<bool()> isRouteActive)
    : QObject(page), _page(page), _removeRoute(std::move(removeRoute)), _isRouteActive(std::move(isRouteActive))
{
    page->installEventFilter(this);
    follow();
    // A page not yet placed in a window is judged once it is shown.
    if (page->window() != page)
        dependenciesChanged();
}

void DocksOnWiden::follow()
{
    if (!_page)
        return;
    QWidget* window = _page->window();
    if (window == _window || window == _page)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    window->installEventFilter(this);
}

void DocksOnWiden::dependenciesChanged()
{
    if (!_page)
        return;
    if (usesSheet(_page)) {
        _wasNarrow = true;
        return;
    }
    if (!_wasNarrow || _dockingStarted || (canDock && !canDock()))
        return;
    _dockingStarted = true;
    // After the current frame, and only if the page and its route are still there.
    QPointer<DocksOnWiden> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (!guard || !guard->_page || !guard->_page->isVisible())
            return;
        if (guard->_isRouteActive && !guard->_isRouteActive())
            return;
        if (guard->onDock)
            guard->onDock();
        if (guard->_removeRoute)
            guard->_removeRoute();
    });
}

bool DocksOnWiden::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _page && event->type() == QEvent::ParentChange)
        follow();
    if (watched == _page && event->type() == QEvent::Show) {
        follow();
        dependenciesChanged();
    }
    if ((watched == _window || watched == _page) && event->type() == QEvent::Resize)
        dependenciesChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
