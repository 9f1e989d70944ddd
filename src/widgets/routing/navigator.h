#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace tolvik {

class AppTransition;

// How a page comes in: at once (nearly every router page) or sliding in from
// the right edge like the desktop's own page style. Covered pages stay alive.
enum class PageTransition { none, slide };

// A page with the way it appears; what the router's page builders hand over.
struct NavigatorPage
{
    QWidget* widget = nullptr;
    PageTransition transition = PageTransition::none;
};

NavigatorPage buildNoTransitionPage(QWidget* page);
NavigatorPage buildAdaptivePage(QWidget* page);
// The same slide for pages pushed over the current route.
NavigatorPage buildAdaptiveRoute(QWidget* page);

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
    // Takes every route above the root out, as setRoot() would, but keeps the root page.
    void popToRoot();
    quint64 push(QWidget* page, const QString& name = {});
    quint64 push(NavigatorPage page, const QString& name = {});
    // The slide of the page pushed last is still running.
    bool isSliding() const;
    static constexpr int kSlideMs = 300;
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
    quint64 pushRoute(QWidget* widget, bool popup, const QString& name);
    void attach(const NavigatorRoute& route);
    void detach(NavigatorRoute& route);
    void widgetGone(quint64 id);
    void showTop();
    const NavigatorRoute* below(qsizetype index) const;

    void startSlide(QWidget* incoming, QWidget* covered);
    void placeSlide();
    void endSlide();

    QStackedLayout* _pages = nullptr;
    std::unique_ptr<AppTransition> _slide;
    QPointer<QWidget> _slideIn;
    QPointer<QWidget> _slideCovered;
    QList<NavigatorRoute> _routes;
    QList<NavigatorObserver*> _observers;
    quint64 _nextId = 1;
};

} // namespace tolvik
