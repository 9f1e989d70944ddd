#pragma once

#include "widgets/routing/navigator.h"

#include <QSet>

#include <functional>

namespace tolvik {

// Reports screen views of the root navigator to product analytics: the pushed
// route on a push, the route shown again on a pop. Routes without a name (the
// router's own pages) count for nothing.
class AppNavigationObserver final : public NavigatorObserver
{
public:
    using Track = std::function<void(const QString& screenName)>;
    // Without a tracker screen views go nowhere.
    explicit AppNavigationObserver(Track track = {});

    void didPush(const NavigatorRoute& route, const NavigatorRoute* previous) override;
    void didPop(const NavigatorRoute& route, const NavigatorRoute* previous) override;

private:
    void trackScreen(const NavigatorRoute* route);

    Track _track;
};

// Keeps the task shell's "a pop-up is open" flag: reports true while any
// pop-up route of its navigator is open. Pages are ignored.
class NestedPopupObserver final : public NavigatorObserver
{
public:
    using Report = std::function<void(bool anyOpen)>;
    explicit NestedPopupObserver(Report report);

    void didPush(const NavigatorRoute& route, const NavigatorRoute* previous) override;
    void didPop(const NavigatorRoute& route, const NavigatorRoute* previous) override;
    void didRemove(const NavigatorRoute& route, const NavigatorRoute* previous) override;
    void didReplace(const NavigatorRoute* newRoute, const NavigatorRoute* oldRoute) override;

    int openCount() const { return static_cast<int>(_open.size()); }
    // Forgets every pop-up (their navigator went away); reports when any was open.
    void clear();

private:
    void add(const NavigatorRoute& route);
    void removeRoute(quint64 id);

    QSet<quint64> _open;
    Report _report;
};

} // namespace tolvik
