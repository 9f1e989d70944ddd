#include "widgets/routing/navigator.h"

#include "core/theme/motion_curves.h"
#include "widgets/ui/motion/app_transition.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QEasingCurve>
#include <QResizeEvent>

#include <cmath>
#include <QStackedLayout>

namespace tolvik {

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    _pages = new QStackedLayout(this);
    _pages->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    // Observers hear nothing of the teardown.
    _observers.clear();
    for (NavigatorRoute& route : _routes) {
        if (route.widget)
            route.widget->disconnect(this);
    }
}

NavigatorRoute Navigator::makeRoute(QWidget* widget, bool popup, const QString& name)
{
    NavigatorRoute route;
    route.id = _nextId++;
    route.name = name;
    route.popup = popup;
    route.widget = widget;
    return route;
}

void Navigator::attach(const NavigatorRoute& route)
{
    QWidget* widget = route.widget;
    if (!widget)
        return;
    if (route.popup) {
        widget->setParent(this);
        widget->setGeometry(rect());
        widget->show();
        widget->raise();
    } else {
        _pages->addWidget(widget);
    }
    const quint64 id = route.id;
    connect(widget, &QObject::destroyed, this, [this, id] { widgetGone(id); });
}

void Navigator::detach(NavigatorRoute& route)
{
    if (QWidget* widget = route.widget) {
        widget->disconnect(this);
        if (!route.popup)
            _pages->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
}

const NavigatorRoute* Navigator::below(qsizetype index) const
{
    return index > 0 && index <= _routes.size() ? &_routes[index - 1] : nullptr;
}

void Navigator::showTop()
{
    // Whatever changes the top ends a slide where it would have ended.
    endSlide();
    for (qsizetype i = _routes.size() - 1; i >= 0; --i) {
        if (!_routes[i].popup && _routes[i].widget) {
            _pages->setCurrentWidget(_routes[i].widget);
            break;
        }
    }
    for (const NavigatorRoute& route : _routes) {
        if (route.popup && route.widget)
            route.widget->raise();
    }
    Q_EMIT routesChanged();
}

quint64 Navigator::setRoot(QWidget* page, const QString& name)
{
    QList<NavigatorRoute> old = std::move(_routes);
    _routes.clear();
    NavigatorRoute route = makeRoute(page, false, name);
    _routes.append(route);
    attach(route);
    showTop();
    for (qsizetype i = old.size() - 1; i >= 0; --i) {
        NavigatorRoute gone = old[i];
        detach(old[i]);
        for (NavigatorObserver* observer : _observers)
            observer->didRemove(gone, i > 0 ? &old[i - 1] : nullptr);
    }
    for (NavigatorObserver* observer : _observers)
        observer->didPush(route, nullptr);
    return route.id;
}

void Navigator::popToRoot()
{
    if (_routes.size() <= 1)
        return;
    QList<NavigatorRoute> gone = _routes.mid(1);
    _routes.resize(1);
    showTop();
    for (qsizetype i = gone.size() - 1; i >= 0; --i) {
        NavigatorRoute route = gone[i];
        detach(gone[i]);
        for (NavigatorObserver* observer : _observers)
            observer->didRemove(route, i > 0 ? &gone[i - 1] : &_routes.first());
    }
}

quint64 Navigator::push(QWidget* page, const QString& name)
{
    return pushRoute(page, false, name);
}

quint64 Navigator::pushRoute(QWidget* widget, bool popup, const QString& name)
{
    NavigatorRoute route = makeRoute(widget, popup, name);
    _routes.append(route);
    attach(route);
    showTop();
    for (NavigatorObserver* observer : _observers)
        observer->didPush(route, below(_routes.size() - 1));
    return route.id;
}

quint64 Navigator::push(NavigatorPage page, const QString& name)
{
    QWidget* covered = nullptr;
    for (qsizetype i = _routes.size() - 1; i >= 0 && !covered; --i) {
        if (!_routes[i].popup)
            covered = _routes[i].widget;
    }
    const quint64 id = push(page.widget, name);
    if (page.transition == PageTransition::slide && covered && page.widget && !ReducedMotion::instance().enabled())
        startSlide(page.widget, covered);
    return id;
}

bool Navigator::isSliding() const
{
    return _slide && _slide->isRunning();
}

void Navigator::startSlide(QWidget* incoming, QWidget* covered)
{
    endSlide();
    _slideIn = incoming;
    _slideCovered = covered;
    if (!_slide)
        _slide = std::make_unique<AppTransition>([this] { placeSlide(); });
    // The covered page stays in view under the incoming one until it has arrived.
    covered->show();
    incoming->raise();
    _slide->jumpTo(0);
    placeSlide();
    _slide->animateTo(1, kSlideMs);
}

void Navigator::placeSlide()
{
    if (!_slide || !_slideIn)
        return;
    const double t = easeInOutCurve().valueForProgress(_slide->value());
    _slideIn->move(int(std::lround((1.0 - t) * width())), 0);
    if (!_slide->isRunning() && _slide->value() >= 1)
        endSlide();
}

void Navigator::endSlide()
{
    QPointer<QWidget> incoming = _slideIn;
    QPointer<QWidget> covered = _slideCovered;
    _slideIn = nullptr;
    _slideCovered = nullptr;
    if (incoming)
        incoming->move(0, 0);
    if (covered && _pages->currentWidget() != covered)
        covered->hide();
}

NavigatorPage buildNoTransitionPage(QWidget* page)
{
    return {page, PageTransition::none};
}

NavigatorPage buildAdaptivePage(QWidget* page)
{
    return {page, PageTransition::slide};
}

NavigatorPage buildAdaptiveRoute(QWidget* page)
{
    return {page, PageTransition::slide};
}

quint64 Navigator::pushPopup(QWidget* popup, const QString& name)
{
    return pushRoute(popup, true, name);
}

quint64 Navigator::replace(quint64 oldId, QWidget* widget, bool popup, const QString& name)
{
    for (qsizetype i = 0; i < _routes.size(); ++i) {
        if (_routes[i].id != oldId)
            continue;
        NavigatorRoute old = _routes[i];
        detach(_routes[i]);
        NavigatorRoute route = makeRoute(widget, popup, name);
        _routes[i] = route;
        attach(route);
        showTop();
        for (NavigatorObserver* observer : _observers)
            observer->didReplace(&route, &old);
        return route.id;
    }
    delete widget;
    return 0;
}

bool Navigator::pop()
{
    if (!canPop())
        return false;
    NavigatorRoute route = _routes.takeLast();
    detach(route);
    showTop();
    for (NavigatorObserver* observer : _observers)
        observer->didPop(route, _routes.isEmpty() ? nullptr : &_routes.last());
    return true;
}

bool Navigator::remove(quint64 id)
{
    for (qsizetype i = 0; i < _routes.size(); ++i) {
        if (_routes[i].id != id)
            continue;
        NavigatorRoute route = _routes.takeAt(i);
        detach(route);
        showTop();
        for (NavigatorObserver* observer : _observers)
            observer->didRemove(route, below(i));
        return true;
    }
    return false;
}

void Navigator::widgetGone(quint64 id)
{
    for (qsizetype i = 0; i < _routes.size(); ++i) {
        if (_routes[i].id != id)
            continue;
        NavigatorRoute route = _routes.takeAt(i);
        showTop();
        for (NavigatorObserver* observer : _observers)
            observer->didRemove(route, below(i));
        return;
    }
}

QWidget* Navigator::rootPage() const
{
    return _routes.isEmpty() ? nullptr : _routes.first().widget.data();
}

QWidget* Navigator::topWidget() const
{
    return _routes.isEmpty() ? nullptr : _routes.last().widget.data();
}

void Navigator::addObserver(NavigatorObserver* observer)
{
    if (observer && !_observers.contains(observer))
        _observers.append(observer);
}

void Navigator::removeObserver(NavigatorObserver* observer)
{
    _observers.removeAll(observer);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const NavigatorRoute& route : _routes) {
        if (route.popup && route.widget)
            route.widget->setGeometry(rect());
    }
}

} // namespace tolvik
