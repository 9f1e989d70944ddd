#include "widgets/routing/router_view.h"

#include "core/routing/route_table.h"
#include "core/routing/location_history.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/navigation_observers.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/route_placeholder_page.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcRouterView, "tolvik.router")

constexpr const char* kRouterViewLocationProperty = "tolvikRouteLocation";

const QString& routerViewTaskShellScreen()
{
    static const QString name = QStringLiteral("TasksShell");
    return name;
}

} // namespace

RouterView::RouterView(RouterSources sources, QWidget* parent)
    : QWidget(parent), _sources(std::move(sources))
{
    setObjectName(QStringLiteral("routerView"));
    if (!_sources.lastActiveFeature) {
        _sources.lastActiveFeature = [] { return Preferences::instance().getString(QStringLiteral("active_feature")); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _root = new Navigator(this);
    _root->setObjectName(QStringLiteral("rootNavigator"));
    layout->addWidget(_root);

    _appObserver = std::make_unique<AppNavigationObserver>(_sources.trackScreen);
    _root->addObserver(_appObserver.get());
    _popupObserver = std::make_unique<NestedPopupObserver>([this](bool open) { Q_EMIT nestedPopupOpenChanged(open); });

    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { handleBack(); });
    }
}

RouterView::~RouterView()
{
    if (_taskNavigator)
        _taskNavigator->removeObserver(_popupObserver.get());
    _root->removeObserver(_appObserver.get());
}

void RouterView::setPageBuilder(const QString& screen, RoutePageBuilder builder, RoutePageRetarget retarget)
{
    _builders.insert(screen, std::move(builder));
    if (retarget)
        _retargets.insert(screen, std::move(retarget));
    else
        _retargets.remove(screen);
}

void RouterView::setSnackBarHost(SnackBarHost* host)
{
    _snackBars = host;
}

Navigator* RouterView::taskShellNavigator() const
{
    return _taskNavigator.data();
}

RouteResolution RouterView::resolve(const QString& location)
{
    QPointer<RouterView> self(this);
    auto inputs = [this, self]() {
        AppRedirectInputs in;
        if (_sources.auth)
            in.auth = _sources.auth();
        in.gates = _sources.gates ? _sources.gates() : nullptr;
        in.lastActiveFeature = _sources.lastActiveFeature;
        in.showBlockedNotice = [self](const QString& text) {
            if (self)
                self->showBlockedNotice(text);
        };
        return in;
    };
    RouteResolution resolution = resolveRoute(RouteTable::app(), appRedirectStep(inputs), location);
    if (!resolution.error.isEmpty())
        qCWarning(lcRouterView).noquote() << resolution.error;
    return resolution;
}

QWidget* RouterView::buildScreen(const QString& screen, const QString& detail, const RouteMatch& match)
{
    const auto it = _builders.constFind(screen);
    if (it != _builders.constEnd() && *it) {
        if (QWidget* page = (*it)(match))
            return page;
    }
    return new RoutePlaceholderPage(screen, detail, match.location);
}

QWidget* RouterView::buildPage(const RouteResolution& resolution)
{
    QWidget* page = buildPageFor(resolution);
    page->setProperty(kRouterViewLocationProperty, resolution.location);
    return page;
}

QWidget* RouterView::buildPageFor(const RouteResolution& resolution)
{
    if (!resolution.match)
        return new RouterErrorPage(resolution.location, resolution.error);
    const RouteMatch& match = *resolution.match;
    if (!match.route->taskShell)
        return buildScreen(match.route->screen, match.route->detail, match);
    // The task shell's children: the shell draws the workspace from the
    // location; "/tasks" and "/tasks/templates" have no page of their own.
    // Without a shell screen the child's page is the one placeholder shown.
    const QString& child = match.route->detail;
    if (child.isEmpty()) {
        if (_builders.value(routerViewTaskShellScreen()))
            return new QWidget();
        return new RoutePlaceholderPage(match.route->screen, QString(), match.location);
    }
    return buildScreen(child, QString(), match);
}

bool RouterView::retargetShown(Navigator& navigator, const RouteResolution& resolution)
{
    if (!resolution.match || !_resolution.match || resolution.match->route != _resolution.match->route)
        return false;
    QWidget* page = navigator.rootPage();
    // Only a page this router built for the location it shows.
    if (!page || page->property(kRouterViewLocationProperty).toString() != _resolution.location)
        return false;
    const auto it = _retargets.constFind(resolution.match->route->screen);
    if (it == _retargets.constEnd() || !(*it)(page, *resolution.match))
        return false;
    page->setProperty(kRouterViewLocationProperty, resolution.location);
    // As a new root would: what was laid over the page goes.
    navigator.popToRoot();
    return true;
}

void RouterView::go(const QString& location)
{
    showResolution(resolve(location));
}

void RouterView::showResolution(RouteResolution resolution)
{
    const bool inShell = resolution.match && resolution.match->route->taskShell;
    if (!inShell && !_taskShell && _root->depth() > 0 && retargetShown(*_root, resolution)) {
        _resolution = std::move(resolution);
        publish();
        return;
    }
    QWidget* page = buildPage(resolution);
    if (inShell) {
        if (!_taskShell || _root->rootPage() != _taskShell || _root->depth() != 1) {
            // The shell keeps its navigator while the location moves inside it.
            QWidget* shell = nullptr;
            const auto it = _builders.constFind(routerViewTaskShellScreen());
            if (it != _builders.constEnd() && *it)
                shell = (*it)(*resolution.match);
            auto* nested = new Navigator();
            nested->setObjectName(QStringLiteral("taskShellNavigator"));
            auto* frame = new QWidget();
            frame->setObjectName(QStringLiteral("taskShell"));
            auto* frameLayout = new QVBoxLayout(frame);
            frameLayout->setContentsMargins(0, 0, 0, 0);
            frameLayout->setSpacing(0);
            if (shell)
                frameLayout->addWidget(shell, 0);
            frameLayout->addWidget(nested, 1);
            if (_taskNavigator) {
                _taskNavigator->removeObserver(_popupObserver.get());
                _popupObserver->clear();
            }
            nested->addObserver(_popupObserver.get());
            _taskNavigator = nested;
            _taskShell = frame;
            _root->setRoot(frame);
        }
        _taskNavigator->setRoot(page);
    } else {
        if (_taskNavigator) {
            // Its pop-ups go with it.
            _taskNavigator->removeObserver(_popupObserver.get());
            _popupObserver->clear();
        }
        _taskNavigator = nullptr;
        _taskShell = nullptr;
        _root->setRoot(page);
    }
    _resolution = std::move(resolution);
    publish();
}

void RouterView::push(const QString& location, const QString& name)
{
    RouteResolution resolution = resolve(location);
    _root->push(buildPage(resolution), name);
}

bool RouterView::canPop() const
{
    return (_taskNavigator && _taskNavigator->canPop()) || _root->canPop();
}

bool RouterView::pop()
{
    if (_root->canPop())
        return _root->pop();
    if (_taskNavigator && _taskNavigator->canPop())
        return _taskNavigator->pop();
    return false;
}

void RouterView::refresh()
{
    RouteResolution resolution = resolve(currentLocation());
    // A redirect that leaves the location where it is keeps the shown pages:
    // rebuilding them would drop what they hold (an open room, a running save).
    if (!_resolution.location.isEmpty() && resolution.location == _resolution.location)
        return;
    showResolution(std::move(resolution));
}

std::optional<QString> RouterView::parentLocation() const
{
    if (_resolution.location.isEmpty())
        return std::nullopt;
    const RouteTable& table = RouteTable::app();
    return tolvik::parentLocation(_resolution.location, [&table](const QString& candidate) { return table.exists(candidate); });
}

bool RouterView::handleBack()
{
    // A copy: a hook may add or drop hooks while it runs.
    const QList<std::pair<quint64, BackHook>> hooks = *_backHooks;
    for (auto it = hooks.crbegin(); it != hooks.crend(); ++it) {
        if (it->second && it->second())
            return true;
    }
    if (pop())
        return true;
    const auto parent = parentLocation();
    if (!parent)
        return false;
    go(*parent);
    return true;
}

std::function<void()> RouterView::addBackHook(BackHook hook)
{
    const quint64 id = ++_nextBackHook;
    _backHooks->append({id, std::move(hook)});
    std::weak_ptr<QList<std::pair<quint64, BackHook>>> hooks = _backHooks;
    return [hooks, id] {
        if (const auto list = hooks.lock())
            list->removeIf([id](const std::pair<quint64, BackHook>& entry) { return entry.first == id; });
    };
}

void RouterView::mousePressEvent(QMouseEvent* event)
{
    // The Back button of a mouse over a page that did not take it.
    if (event->button() == Qt::BackButton) {
        handleBack();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RouterView::replace(const QString& location)
{
    const bool wasReplacing = std::exchange(_replacing, true);
    go(location);
    _replacing = wasReplacing;
}

void RouterView::goBack(const QString& fallback)
{
    const std::optional<QString> previous = LocationHistory::instance().back(currentLocation());
    if (pop())
        return;
    go(previous.value_or(fallback));
}

QString RouterView::currentRouteUri(const QWidget* view)
{
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant location = w->property(kRouterViewLocationProperty);
        if (location.isValid())
            return location.toString();
        if (const auto* router = qobject_cast<const RouterView*>(w))
            return router->currentLocation();
    }
    return {};
}

void RouterView::showBlockedNotice(const QString& text)
{
    // After the navigation, and only while this view and its message area live.
    QPointer<SnackBarHost> host = _snackBars;
    QMetaObject::invokeMethod(
        this,
        [host, text] {
            if (!host)
                return;
            if (host->isShowing())
                host->dismissCurrent();
            host->show({text, QString(), nullptr, 4000});
        },
        Qt::QueuedConnection);
}

void RouterView::publish()
{
    const QString& location = _resolution.location;
    if (!location.isEmpty()) {
        if (_replacing)
            LocationHistory::instance().replaceLast(location);
        else
            LocationHistory::instance().record(location);
    }
    Q_EMIT shown(location, _resolution.match ? _resolution.match->route->screen : QString(), _resolution.error);
    Q_EMIT locationChanged(location);
}

RouterView* routerViewAbove(const QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* router = qobject_cast<RouterView*>(up))
            return router;
    }
    return nullptr;
}

} // namespace tolvik
