#pragma once

#include <QString>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace tolvik {

class StateContainer;
struct NavigationState;

// Which page the navigation state's sub-feature asks for in place of a host's own: "act" the
// review, "currency" the currency dashboard while gamification is available.
enum class DashboardSubPage { none, review, currency };
DashboardSubPage dashboardSubPageFor(const NavigationState& navigation, bool gamification);
// "Review", "Currency"; empty for none.
QString dashboardSubPageTitle(DashboardSubPage page);
// What stands beside the title: the focus mode's mark for the review, nothing otherwise.
QWidget* dashboardSubPageTitleMark(StateContainer& state, DashboardSubPage page);

// The home screen of the dashboard: its own page, or, while the navigation state stands for
// "dashboard" with the sub-feature "act" or "currency", the review or the currency dashboard under
// their titles. No control sets those sub-features; the state does.
class DashboardHomePage final : public QWidget
{
    Q_OBJECT

public:
    DashboardHomePage(StateContainer& state, QWidget* home, QWidget* parent = nullptr);

    DashboardSubPage shown() const { return _shown; }
    QWidget* currentPage() const;
    QString title() const { return dashboardSubPageTitle(_shown); }

private:
    void place();

    StateContainer* _state;
    QStackedWidget* _pages;
    QWidget* _home;
    QWidget* _review = nullptr;
    QWidget* _currency = nullptr;
    DashboardSubPage _shown = DashboardSubPage::none;
};

} // namespace tolvik
