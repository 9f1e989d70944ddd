#pragma once

#include "utils/time/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class AppSearchField;
class ExploreDrawer;
class ExploreFeedView;
class PanelRoute;
class RouterView;
class StateContainer;

// Where the Explore screen goes: its drawer's header opens a page on top, its entries replace
// the location.
struct ExploreNavigation
{
    std::function<void(const QString& location)> push;
    std::function<void(const QString& location)> replace;
    std::function<QString()> location;

    static ExploreNavigation over(RouterView& router);
};

// The page of "/explore": the window's knowledge feed with a search over it and the calendar
// beside it on wide windows, a menu button and its drawer on narrow ones; the currency dashboard
// ("Currency") or the review ("Review") instead while the navigation state's sub-feature asks for
// them and the features allow. Items open in the in-app viewer or the book sheet, comments in
// the item's thread (one holder per item, kept by the window), shares go through the share sheet.
class ExploreScreen final : public QWidget
{
    Q_OBJECT

public:
    enum class View { feed, currency, review };

    static constexpr int kSearchQuietMs = 500;
    static constexpr int kMenuBelowWidth = 768;
    static constexpr int kCalendarFromWidth = 900;
    static constexpr int kCalendarColumnWidth = 280;
    static constexpr double kDrawerWidthShare = 0.65;
    static constexpr const char* kSearchHint = "Search articles, books, videos, podcasts\u2026";

    ExploreScreen(StateContainer& state, ExploreNavigation navigation, QWidget* parent = nullptr);
    ~ExploreScreen() override;

    View view() const { return _view; }
    QString title() const;
    ExploreFeedView* feed() const { return _feed; }
    AppSearchField* searchField() const { return _search; }
    // The menu button while the window is narrower than 768 points; nullptr otherwise.
    AppIconButton* menuButton() const { return _menu; }
    // The calendar column beside the feed, shown from 900 points of window width.
    QWidget* calendarColumn() const { return _calendarColumn; }
    bool calendarShown() const;
    QWidget* currentPage() const;

    void openDrawer();
    // The drawer while it is open, and the sheet that holds it.
    ExploreDrawer* drawer() const;
    PanelRoute* drawerRoute() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The feed over the window's current Explore state; made again when another account's
    // state replaces it.
    void buildFeed();
    void placeView();
    void placeForWidth();
    void rebuildHeader();
    void onSearchChanged(const QString& text);
    void clearSearch();
    int windowWidth() const;

    QPointer<StateContainer> _state;
    ExploreNavigation _navigation;
    Scheduler& _scheduler;
    View _view = View::feed;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    AppIconButton* _menu = nullptr;
    QStackedWidget* _pages = nullptr;
    QWidget* _feedPage = nullptr;
    QVBoxLayout* _feedColumn = nullptr;
    AppSearchField* _search = nullptr;
    ExploreFeedView* _feed = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _calendarColumn = nullptr;
    QWidget* _currencyPage = nullptr;
    QWidget* _reviewPage = nullptr;
    QPointer<PanelRoute> _drawer;
    QPointer<QWidget> _watchedWindow;
    TimerHandle _searchTimer;
    bool _narrow = false;
    bool _started = false;
};

// Puts the screen behind "ExploreScreen".
void installExploreScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
