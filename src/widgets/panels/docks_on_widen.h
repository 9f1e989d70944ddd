#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tolvik {

// For a page pushed as its own route on a narrow window but docked beside its
// list on a wide one: once the window that was narrow since the page opened
// reaches 768 points, the page runs `onDock` and removes its route, once.
class DocksOnWiden : public QObject
{
public:
    // `removeRoute` takes the page's route off its stack; `isRouteActive`
    // (optional) says whether that route is still the active one.
    DocksOnWiden(QWidget* page, std::function<void()> removeRoute, std::function<bool()> isRouteActive = {});

    // Run just before the route is removed; nothing by default.
    std::function<void()> onDock;
    // May refuse docking; allows it by default.
    std::function<bool()> canDock;

    bool wasNarrow() const { return _wasNarrow; }
    bool dockingStarted() const { return _dockingStarted; }
    // Re-reads the viewport; done on every resize of the page's window.
    void dependenciesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> _page;
    QPointer<QWidget> _window;
    std::function<void()> _removeRoute;
    std::function<bool()> _isRouteActive;
    bool _wasNarrow = false;
    bool _dockingStarted = false;
};

} // namespace tolvik
