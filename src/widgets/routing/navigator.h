#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace tolvik {

// One entry of a navigator: a page, or a pop-up (menu, dialog, sheet) laid
// over the pages. `name` is empty for the router's own pages.
struct NavigatorRoute
{
    quint64 id = 0;
    QString name;
    bool popup = false;
    QPointer<QWidget> widget;
};

// Hears what happens to a navigator's routes. `previous` is the route below
// (the one that shows again after a pop), or nullptr.
class NavigatorObserver
{
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const NavigatorRoute& route, const NavigatorRoute* previous) { Q_UNUSED(route) Q_UNUSED(previous) }
    virtual void didPop(const NavigatorRoute& route, const NavigatorRoute* previous) { Q_UNUSED(route) Q_UNUSED(previous) }
    virtual void didRemove(const NavigatorRoute& route, const NavigatorRoute* previous) { Q_UNUSED(route) Q_UNUSED(previous) }
    virtual void didReplace(const NavigatorRoute* newRoute, const NavigatorRoute* oldRoute) { Q_UNUSED(newRoute) Q_UNUSED(oldRoute) }
};

// A stack of pages, the top one shown, with pop-ups over them. The navigator
// owns every widget handed to it; a pop-up widget that is deleted elsewhere
// (closed by its own button) leaves the stack by itself.
class Navigator : public QWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Replaces every route with one page (the router's "go").
    quint64 setRoot(QWidget* page, const QString& name = {});
    quint64 push(QWidget* page, const QString& name = {});
    quint64 pushPopup(QWidget* popup, const QString& name = {});
    // Swaps a route for a new one in place; 0 when `oldId` is unknown.
    quint64 replace(quint64 oldId, QWidget* widget, bool popup, const QString& name = {});
    // Pops the top route unless it is the only one.
    bool canPop() const { return _routes.size() > 1; }
    bool pop();
    // Takes any route out, wherever it is.
    bool remove(quint64 id);

    int depth() const { return static_cast<int>(_routes.size()); }
    const QList<NavigatorRoute>& routes() const { return _routes; }
    QWidget* rootPage() const;
    QWidget* topWidget() const;

    // Observers are not owned and must outlive the navigator or be removed.
    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NavigatorRoute makeRoute(QWidget* widget, bool popup, const QString& name);
    void attach(const NavigatorRoute& route);
    void detach(NavigatorRoute& route);
    void widgetGone(quint64 id);
    void showTop();
    const NavigatorRoute* below(qsizetype index) const;

    QStackedLayout* _pages = nullptr;
    QList<NavigatorRoute> _routes;
    QList<NavigatorObserver*> _observers;
    quint64 _nextId = 1;
};

} // namespace tolvik
