#include "screens/dashboard/dashboard_sub_pages.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/act_view_screen.h"
#include "screens/dashboard/currency_dashboard_screen.h"
#include "support/test_session.h"
#include "widgets/dashboard/focus_mode_mark.h"
#include "widgets/layout/panel_chrome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

namespace tolvik {
namespace {

class DashboardHomePageTest : public ::testing::Test
{
protected:
    DashboardHomePageTest() { window.signIn(ada); }
    ~DashboardHomePageTest() override
    {
        delete page;
        scope.reset();
    }
    void make(bool gamification)
    {
        delete page;
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{isGamificationAvailableProvider.overrideWithValue(gamification)});
        home = new QWidget;
        page = new DashboardHomePage(*scope, home);
    }
    void go(const QString& feature, const QString& sub)
    {
        scope->read(navigationProvider).setActiveFeature(feature, sub);
        QCoreApplication::processEvents();
    }

    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    std::unique_ptr<StateContainer> scope;
    QPointer<DashboardHomePage> page;
    QWidget* home = nullptr;
};

TEST_F(DashboardHomePageTest, TheDashboardsSubFeaturesShowTheReviewAndTheCurrencyWhenTheFeaturesAllow)
{
    make(false);
    EXPECT_EQ(page->currentPage(), home);
    go(QStringLiteral("dashboard"), QStringLiteral("act"));
    ASSERT_EQ(page->shown(), DashboardSubPage::review);
    EXPECT_EQ(page->title(), QStringLiteral("Review"));
    ASSERT_NE(page->currentPage()->findChild<ActViewScreen*>(), nullptr);
    EXPECT_NE(page->currentPage()->findChild<FocusModeMark*>(), nullptr) << "the focus mode beside the title";
    go(QStringLiteral("dashboard"), QStringLiteral("currency"));
    EXPECT_EQ(page->currentPage(), home) << "no gamification: the home screen's own page";
    go(QStringLiteral("tasks"), QStringLiteral("act"));
    EXPECT_EQ(page->currentPage(), home) << "only while it stands for the dashboard";

    make(true);
    go(QStringLiteral("dashboard"), QStringLiteral("currency"));
    ASSERT_EQ(page->shown(), DashboardSubPage::currency);
    EXPECT_EQ(page->title(), QStringLiteral("Currency"));
    EXPECT_NE(page->currentPage()->findChild<CurrencyDashboardScreen*>(), nullptr);
    EXPECT_EQ(page->currentPage()->findChild<FocusModeMark*>(), nullptr);
    go(QStringLiteral("dashboard"), QStringLiteral("explore"));
    EXPECT_EQ(page->currentPage(), home);
}

} // namespace
} // namespace tolvik
