#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "utils/time/iso_time.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_row.h"
#include "screens/teams/member_history.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {

class ShareFullHistoryPanelTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("member"));
        signInAlice();
        member.userId = bob.userId;
        member.teamId = acme;
    }
    void TearDown() override
    {
        window.reset();
        TeamsWiringTest::TearDown();
    }

    PanelRoute* openRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window->window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    QString historyPath() const
    {
        return QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/members/") + bob.userId
               + QStringLiteral("/history");
    }

    QString acme;
    TeamMember member;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
};


TEST(MemberHistoryLabel, NoneWithoutAStartElseTheDate)
{
    EXPECT_EQ(historyStartLabel(std::nullopt), std::nullopt);
    const std::optional<QString> label = historyStartLabel(parseIsoStrict(u"2024-05-01T12:00:00Z"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->startsWith(QStringLiteral("Sees history from ")));
    EXPECT_TRUE(label->contains(QStringLiteral("2024")));
}

TEST(ShareWorkspaceHistorySwitchTest, WithoutAnActionItIsDisabled)
{
    QList<bool> asked;
    ShareWorkspaceHistorySwitch live(QStringLiteral("Share"), QStringLiteral("Sub"), true,
                                     [&asked](bool value) { asked << value; });
    live.row()->toggle();
    EXPECT_EQ(asked, QList<bool>{false});
    ShareWorkspaceHistorySwitch still(QStringLiteral("Share"), QStringLiteral("Sub"), true);
    EXPECT_FALSE(still.row()->isInteractive());
    still.row()->toggle();
    EXPECT_TRUE(still.row()->value());
}

TEST_F(ShareFullHistoryPanelTest, OnlyCancelOrTheAnswerClosesItAndAnErrorComesBack)
{
    auto asking = confirmShareFullHistory(&window->window, *state, member, acme);
    PanelRoute* route = openRoute();
    ASSERT_TRUE(route);
    auto* panel = route->findChild<AdaptivePanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(qobject_cast<QLabel*>(panel->titleWidget()) ? qobject_cast<QLabel*>(panel->titleWidget())->text()
                                                           : panel->titleWidget()->findChild<QLabel*>()->text(),
              QStringLiteral("Share full workspace history with them?"));
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(route->isFinished());
    route->findChild<AppButton*>(QStringLiteral("shareFullHistoryCancel"))->activate();
    EXPECT_EQ(test::waitForTask(std::move(asking)), std::nullopt);
    EXPECT_TRUE(backend->requestsTo(historyPath(), "PATCH").isEmpty());

    backend->overrideRoute("PATCH", historyPath(),
                           devbackend::ScriptedAnswer{403, {}, QByteArray(R"({"detail": "Not yours"})"), 0, false, false, 1});
    member.displayName = QStringLiteral("Bob");
    auto refused = confirmShareFullHistory(&window->window, *state, member, acme);
    route = openRoute();
    ASSERT_TRUE(route);
    auto* confirm = route->findChild<AppButton*>(QStringLiteral("shareFullHistoryConfirm"));
    EXPECT_EQ(ShareFullHistoryPanel::titleFor(member), QStringLiteral("Share full workspace history with Bob?"));
    confirm->activate();
    EXPECT_FALSE(confirm->interactionEnabled());
    EXPECT_EQ(test::waitForTask(std::move(refused)), QStringLiteral("Not yours"));

    auto shared = confirmShareFullHistory(&window->window, *state, member, acme);
    openRoute()->findChild<AppButton*>(QStringLiteral("shareFullHistoryConfirm"))->activate();
    EXPECT_EQ(test::waitForTask(std::move(shared)), std::nullopt);
    EXPECT_EQ(backend->requestsTo(historyPath(), "PATCH").size(), 2);
}

} // namespace tolvik
