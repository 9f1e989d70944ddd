#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class PanelRoute;

// Sits around the router's content and opens the global search with Ctrl+K
// (Command+K) from any control inside that does not take the key itself. When
// the search dialog closes, by any means, the search state is reset.
class SearchWrapper : public QWidget
{
    // Found by its type (findChild) from the window it wraps.
    Q_OBJECT

public:
    // The global search panel; the search feature installs it. Until then a
    // placeholder page with the panel's name opens.
    using PanelFactory = std::function<QWidget*()>;
    static void setPanelFactory(PanelFactory factory);
    // Resets the query, the results and the selection (the search state's hideSearch).
    static void setSearchClosedHandler(std::function<void()> handler);

    // `child` is the rest of the wrapper chain; the wrapper owns it.
    explicit SearchWrapper(QWidget* child, QWidget* parent = nullptr);
    ~SearchWrapper() override;

    QWidget* child() const { return _child; }
    // Opens the search dialog over the window; nothing while one is open.
    void openSearch();
    PanelRoute* openRoute() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the focus while the active window has none, so Ctrl+K is heard.
    void holdStrayFocus();

    QWidget* _child = nullptr;
    QPointer<QWidget> _route;
    QPointer<QWidget> _watchedWindow;
};

} // namespace tolvik
