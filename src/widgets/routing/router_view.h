#pragma once

#include "core/routing/app_redirect.h"
#include "core/routing/route_resolution.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;

namespace tolvik {

class AppNavigationObserver;
class Navigator;
class NestedPopupObserver;
class SnackBarHost;

// What the redirect reads, asked afresh at every navigation. The owners of
// sign-in, feature gates and navigation state provide the real answers.
struct RouterSources
{
    std::function<RedirectAuthSnapshot()> auth;
    // Nothing: no feature is gated.
    std::function<const RouteGatePolicy*()> gates;
    // The last active feature; may throw. Unset: the device preference "active_feature".
    std::function<std::optional<QString>()> lastActiveFeature;
    // Tells a screen view of the root navigator (its route's name); unset: told to no one.
    std::function<void(const QString& screenName)> trackScreen;
};

// Builds the page of a matched route; the router owns what it returns.
using RoutePageBuilder = std::function<QWidget*(const RouteMatch&)>;
// Hands a page the router shows a new match of its own route (other params, the
// same location again); false when the page cannot follow it and is built anew.
using RoutePageRetarget = std::function<bool(QWidget* page, const RouteMatch&)>;

// The main window's router: the app's route table behind the redirect, a
// root navigator of pages, and the task shell with its own nested navigator.
// Locations are replaced with go(); push() lays a page over the current one.
// Screens that have no builder yet show a placeholder page with their name.
class RouterView : public QWidget
{
    Q_OBJECT

public:
    explicit RouterView(RouterSources sources, QWidget* parent = nullptr);
    ~RouterView() override;

    // A builder for a screen name of the route table ("ChatLinkScreen"). For the
    // task shell's children the name is the child's ("TasksTrashView").
    // With `retarget`, a location of the same route keeps the shown page and hands it the
    // new match: what it holds (an open room, its widgets) stays.
    void setPageBuilder(const QString& screen, RoutePageBuilder builder, RoutePageRetarget retarget = {});
    // Where blocked-route notices appear.
    void setSnackBarHost(SnackBarHost* host);

    // Replaces the location (after the redirects).
    void go(const QString& location);
    // As go(), and the history forgets the location left: back skips it.
    void replace(const QString& location);
    // Lays the location's page over the current one; `name` is its screen-view name.
    void push(const QString& location, const QString& name = {});
    bool canPop() const;
    bool pop();
    // Runs the redirect again for the current location (a gate changed); the
    // shown pages stay when it leaves the location where it is.
    void refresh();

    QString currentLocation() const { return _resolution.location; }
    const RouteResolution& currentResolution() const { return _resolution; }
    // The location one level up that a route exists for; nothing on "/home",
    // "/auth" and "/onboarding".
    std::optional<QString> parentLocation() const;

    // System back (Alt+Left, the Back key, the mouse Back button): the back hooks first, the
    // latest added first; then pops what the navigator can pop, else moves to the parent
    // location. False when there was nothing to do.
    bool handleBack();
    // A layer over the router that unwinds itself before the router goes back; true when it
    // took the action. The returned remover drops the hook (safe after the router is gone).
    using BackHook = std::function<bool()>;
    [[nodiscard]] std::function<void()> addBackHook(BackHook hook);
    // A screen's own back control: the previous location of the history, else
    // `fallback`; a pushed page is popped first.
    void goBack(const QString& fallback);

    // The location that belongs to a view: the location of the router page it
    // sits in, else its router's current location; empty outside a router.
    static QString currentRouteUri(const QWidget* view);

    Navigator* rootNavigator() const { return _root; }
    // The task shell's navigator while the task shell shows; nullptr otherwise.
    Navigator* taskShellNavigator() const;

Q_SIGNALS:
    // What the router shows now: the location, the screen of its route (empty when no
    // route matched) and why nothing matched; before locationChanged.
    void shown(const QString& location, const QString& screen, const QString& error);
    void locationChanged(const QString& location);
    // Whether a pop-up of the task shell is open.
    void nestedPopupOpenChanged(bool open);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    RouteResolution resolve(const QString& location);
    // Replaces the location with a resolved one.
    void showResolution(RouteResolution resolution);
    QWidget* buildPage(const RouteResolution& resolution);
    QWidget* buildPageFor(const RouteResolution& resolution);
    QWidget* buildScreen(const QString& screen, const QString& detail, const RouteMatch& match);
    // The shown page of `navigator` took the resolution in place of a new page.
    bool retargetShown(Navigator& navigator, const RouteResolution& resolution);
    void showBlockedNotice(const QString& text);
    void publish();

    RouterSources _sources;
    QPointer<SnackBarHost> _snackBars;
    QHash<QString, RoutePageBuilder> _builders;
    QHash<QString, RoutePageRetarget> _retargets;
    Navigator* _root = nullptr;
    QPointer<QWidget> _taskShell;
    bool _replacing = false;
    QPointer<Navigator> _taskNavigator;
    std::unique_ptr<AppNavigationObserver> _appObserver;
    std::unique_ptr<NestedPopupObserver> _popupObserver;
    RouteResolution _resolution;
    std::shared_ptr<QList<std::pair<quint64, BackHook>>> _backHooks
        = std::make_shared<QList<std::pair<quint64, BackHook>>>();
    quint64 _nextBackHook = 0;
};

// The nearest router among the widget's ancestors; null when it sits outside one.
RouterView* routerViewAbove(const QWidget* widget);

} // namespace tolvik
