#include "screens/dashboard/dashboard_sub_pages.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/theme/theme_notifier.h"
#include "screens/dashboard/act_view_screen.h"
#include "screens/dashboard/currency_dashboard_screen.h"
#include "widgets/dashboard/focus_mode_mark.h"
#include "widgets/layout/panel_chrome.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvik {

DashboardSubPage dashboardSubPageFor(const NavigationState& navigation, bool gamification)
{
    const QString sub = navigation.activeSubFeature.value_or(QString());
    if (sub == QLatin1String("currency") && gamification)
        return DashboardSubPage::currency;
    if (sub == QLatin1String("act"))
        return DashboardSubPage::review;
    return DashboardSubPage::none;
}

QString dashboardSubPageTitle(DashboardSubPage page)
{
    switch (page) {
    case DashboardSubPage::review: return QStringLiteral("Review");
    case DashboardSubPage::currency: return QStringLiteral("Currency");
    case DashboardSubPage::none: break;
    }
    return {};
}

QWidget* dashboardSubPageTitleMark(StateContainer& state, DashboardSubPage page)
{
    if (page != DashboardSubPage::review)
        return nullptr;
    auto* mark = new FocusModeMark(state.read(focusModeProvider).state());
    listen(state.read(focusModeProvider), mark, [mark](FocusMode mode) { mark->setMode(mode); });
    return mark;
}

namespace {

// A sub-page under its header band.
QWidget* dashboardSubPageFrame(StateContainer& state, DashboardSubPage page, QWidget* body, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    frame->setObjectName(page == DashboardSubPage::review ? QStringLiteral("dashboardReviewPage")
                                                          : QStringLiteral("dashboardCurrencyPage"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PanelHeaderConfig config;
    config.title = dashboardSubPageTitle(page);
    config.afterTitle = dashboardSubPageTitleMark(state, page);
    column->addWidget(new PanelHeader(config, frame));
    body->setParent(frame);
    column->addWidget(body, 1);
    return frame;
}

} // namespace

DashboardHomePage::DashboardHomePage(StateContainer& state, QWidget* home, QWidget* parent)
    : QWidget(parent), _state(&state), _home(home)
{
    setObjectName(QStringLiteral("dashboardHomePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    _pages->addWidget(home);
    column->addWidget(_pages);
    listen(state.read(navigationProvider), this, [this](const NavigationState&) { place(); });
    listen(state.read(isGamificationAvailableProvider), this, [this](bool) { place(); });
    place();
}

QWidget* DashboardHomePage::currentPage() const
{
    return _pages->currentWidget();
}

void DashboardHomePage::place()
{
    const NavigationState& navigation = _state->read(navigationProvider).state();
    DashboardSubPage next = DashboardSubPage::none;
    if (navigation.activeFeature == QLatin1String("dashboard"))
        next = dashboardSubPageFor(navigation, _state->read(isGamificationAvailableProvider).state());
    _shown = next;
    // Each page is made when first asked for and kept.
    if (next == DashboardSubPage::review && !_review) {
        _review = dashboardSubPageFrame(*_state, next, new ActViewScreen(*_state), _pages);
        _pages->addWidget(_review);
    }
    if (next == DashboardSubPage::currency && !_currency) {
        _currency = dashboardSubPageFrame(*_state, next, new CurrencyDashboardScreen(*_state), _pages);
        _pages->addWidget(_currency);
    }
    _pages->setCurrentWidget(next == DashboardSubPage::review     ? _review
                             : next == DashboardSubPage::currency ? _currency
                                                                  : _home);
}

} // namespace tolvik
