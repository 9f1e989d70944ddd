#include "widgets/routing/navigation_observers.h"


namespace tolvik {

AppNavigationObserver::AppNavigationObserver(Track track) : _track(std::move(track)) {}

void AppNavigationObserver::trackScreen(const NavigatorRoute* route)
{
    if (route && !route->name.isEmpty() && _track)
        _track(route->name);
}

void AppNavigationObserver::didPush(const NavigatorRoute& route, const NavigatorRoute*)
{
    trackScreen(&route);
}

void AppNavigationObserver::didPop(const NavigatorRoute&, const NavigatorRoute* previous)
{
    trackScreen(previous);
}

NestedPopupObserver::NestedPopupObserver(Report report) : _report(std::move(report)) {}

void NestedPopupObserver::add(const NavigatorRoute& route)
{
    // The navigator tells of a pop-up whose widget goes away (closed by its own
    // means) through didRemove, so nothing stays counted after it is gone.
    if (!route.popup || _open.contains(route.id))
        return;
    _open.insert(route.id);
    if (_report)
        _report(!_open.isEmpty());
}

void NestedPopupObserver::removeRoute(quint64 id)
{
    if (!_open.remove(id))
        return;
    if (_report)
        _report(!_open.isEmpty());
}

void NestedPopupObserver::clear()
{
    if (_open.isEmpty())
        return;
    _open.clear();
    if (_report)
        _report(false);
}

void NestedPopupObserver::didPush(const NavigatorRoute& route, const NavigatorRoute*)
{
    add(route);
}

void NestedPopupObserver::didPop(const NavigatorRoute& route, const NavigatorRoute*)
{
    removeRoute(route.id);
}

void NestedPopupObserver::didRemove(const NavigatorRoute& route, const NavigatorRoute*)
{
    removeRoute(route.id);
}

void NestedPopupObserver::didReplace(const NavigatorRoute* newRoute, const NavigatorRoute* oldRoute)
{
    if (oldRoute)
        removeRoute(oldRoute->id);
    if (newRoute)
        add(*newRoute);
}

} // namespace tolvik
