#include "models/teams/ordered_groups.h"
#include "providers/teams/pending_invites_provider.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "utils/json/json_read.h"
#include "widgets/common/keyed_list.h"
#include "screens/teams/pending_invites_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

TEST(PendingInvitesJoins, NamesTheGroupsThatHaveATextName)
{
    EXPECT_EQ(listNames({}), QString());
    EXPECT_EQ(listNames({QStringLiteral("A")}), QStringLiteral("A"));
    EXPECT_EQ(listNames({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("A and B"));

    const struct
    {
        const char* groups;
        std::optional<QString> line;
    } cases[] = {
        {R"([{"name": "Design"}, {"name": "Ops"}, {"name": "Sales"}])", QStringLiteral("Joins Design, Ops and Sales")},
        {R"([{"name": "Design"}])", QStringLiteral("Joins Design")},
        {R"([{"id": "g"}, {"name": ""}, {"name": 4}, "Ops", {"name": "Sales"}])", QStringLiteral("Joins Sales")},
        {R"([{"name": ""}, {"name": null}])", std::nullopt},
        {R"({"name": "Design"})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json invite{{"id", "i"}, {"groups", Json::parse(c.groups)}};
        EXPECT_EQ(inviteJoinsLine(invite), c.line) << c.groups;
    }
    EXPECT_EQ(inviteJoinsLine(Json{{"id", "i"}}), std::nullopt);
}

class PendingInvitesListTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        other = backend->createTeam(QStringLiteral("Other"), QStringLiteral("company"), alice.userId);
        signInAlice();
    }
    void TearDown() override
    {
        list.reset();
        window.reset();
        TeamsWiringTest::TearDown();
    }

    QString invite(const QString& email, const QStringList& groupIds = {}, const QString& role = QStringLiteral("member"))
    {
        CreateInviteOptions options;
        options.inviteeEmail = email;
        options.role = role;
        options.groupIds = groupIds;
        const Json answer = test::waitForTask(service->createInvite(acme, options));
        const Json* sent = JsonRead::field(answer, "invite");
        return sent ? JsonRead::text(*sent, "id").value_or(QString()) : QString();
    }
    QString invitesPath() const { return QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/invites"); }
    int reads() { return static_cast<int>(backend->requestsTo(invitesPath(), "GET").size()); }

    void open()
    {
        list = std::make_unique<PendingInvitesList>(*state, acme, std::function<QWidget*()>{}, &feed, &window->window);
        list->resize(600, 300);
        list->show();
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return settled(); }));
    }
    bool settled() const
    {
        const auto& loaded = state->read(pendingInvitesProvider(acme)).state();
        return !loaded.isLoading && loaded.hasValue();
    }
    QStringList rowIds() const
    {
        QStringList ids;
        for (const QString& key : list->list()->liveKeys())
            ids << list->row(key)->objectName();
        return ids;
    }

    QString acme;
    QString other;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<PendingInvitesList> list;
};

TEST_F(PendingInvitesListTest, NothingWaitingShowsTheEmptyBlock)
{
    open();
    auto* empty = list->findChild<AppEmptyState*>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("No invites waiting"));
    EXPECT_EQ(empty->messageLabel()->text(), QStringLiteral("People you invite show here until they answer."));
    EXPECT_TRUE(rowIds().isEmpty());
}

TEST_F(PendingInvitesListTest, RowsNameTheAddressRoleAndGroupsJoined)
{
    const QString design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), alice.userId);
    const QString ops = backend->createTeam(QStringLiteral("Ops"), QStringLiteral("company"), alice.userId);
    const QString sales = backend->createTeam(QStringLiteral("Sales"), QStringLiteral("company"), alice.userId);
    const QString first = invite(QStringLiteral("carol@example.com"), {design, ops, sales});
    const QString second = invite(QStringLiteral("dan@example.com"), {}, QStringLiteral("admin"));
    ASSERT_FALSE(first.isEmpty());
    open();
    EXPECT_FALSE(list->findChild<AppEmptyState*>());
    PendingInviteRow* carol = list->row(first);
    PendingInviteRow* dan = list->row(second);
    ASSERT_TRUE(carol && dan);
    EXPECT_EQ(carol->objectName(), QStringLiteral("invite-") + first);
    EXPECT_EQ(carol->emailText(), QStringLiteral("carol@example.com"));
    EXPECT_EQ(carol->detailText(), QStringLiteral("Invited as member · Joins Design, Ops and Sales"));
    EXPECT_EQ(dan->detailText(), QStringLiteral("Invited as admin"));
    EXPECT_TRUE(carol->resendButton()->isVisibleTo(carol));
}

TEST_F(PendingInvitesListTest, AMissingAddressAndRoleReadAsEmptyAndMember)
{
    backend->overrideRoute("GET", invitesPath(),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"([{"id": "x", "status": "pending"}])")));
    open();
    PendingInviteRow* row = list->row(QStringLiteral("x"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->emailText(), QString());
    EXPECT_EQ(row->detailText(), QStringLiteral("Invited as member"));
}

// Many invitations: rows exist only for what shows, and a changed invitation
// is shown by the row that already stood for it.
TEST_F(PendingInvitesListTest, ManyInvitesBuildOnlyTheRowsOnScreenAndUpdateThemInPlace)
{
    Json answer = Json::array();
    for (int i = 0; i < 200; ++i)
        answer.push_back(Json{{"id", "i" + std::to_string(i)},
                              {"invitee_email", "p" + std::to_string(i) + "@example.com"},
                              {"role", "member"}, {"status", "pending"}});
    backend->overrideRoute("GET", invitesPath(), devbackend::ScriptedAnswer::json(200, answer));
    open();
    KeyedList* rows = list->list();
    EXPECT_EQ(rows->count(), 200);
    EXPECT_GT(rows->liveRowCount(), 0);
    EXPECT_LT(rows->liveRowCount(), 60);
    EXPECT_LE(rows->height(), 480);
    PendingInviteRow* first = list->row(QStringLiteral("i0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->emailText(), QStringLiteral("p0@example.com"));

    answer[0]["role"] = "admin";
    answer.erase(answer.begin() + 1);
    backend->overrideRoute("GET", invitesPath(), devbackend::ScriptedAnswer::json(200, answer));
    const int before = reads();
    feed.announceReconnect();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return settled() && reads() == before + 1 && rows->count() == 199; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->row(QStringLiteral("i0")), first);
    EXPECT_EQ(first->detailText(), QStringLiteral("Invited as admin"));
    EXPECT_FALSE(list->row(QStringLiteral("i1")));
    ASSERT_TRUE(list->row(QStringLiteral("i2")));
    EXPECT_EQ(list->row(QStringLiteral("i2"))->emailText(), QStringLiteral("p2@example.com"));

    // Scrolled to the end, the last invitation has a row bound to it.
    rows->scrollToKey(QStringLiteral("i199"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->row(QStringLiteral("i199")));
    EXPECT_EQ(list->row(QStringLiteral("i199"))->objectName(), QStringLiteral("invite-i199"));
    EXPECT_EQ(list->row(QStringLiteral("i199"))->emailText(), QStringLiteral("p199@example.com"));
    EXPECT_LT(rows->createdRowCount(), 80);
    // A recycled row's buttons act on the invitation it shows now.
    Q_EMIT list->row(QStringLiteral("i199"))->resendTapped();
    EXPECT_EQ(list->busyIds(), QSet<QString>{QStringLiteral("i199")});
    EXPECT_TRUE(list->row(QStringLiteral("i199"))->isBusy());
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return list->busyIds().isEmpty(); }));
}

TEST_F(PendingInvitesListTest, ReadsAgainOnlyOnItsTeamsInviteEventsAndOnReconnect)
{
    invite(QStringLiteral("carol@example.com"));
    open();
    const int before = reads();
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", other.toStdString()}}});
    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"team_id", acme.toStdString()}}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(settled());
    EXPECT_EQ(reads(), before);

    invite(QStringLiteral("dan@example.com"));
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", acme.toStdString()}}});
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return settled() && rowIds().size() == 2; }));
    EXPECT_EQ(reads(), before + 1);

    feed.announceReconnect();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return settled() && reads() == before + 2; }));

    // Closed, it hears nothing more.
    list.reset();
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", acme.toStdString()}}});
    feed.announceReconnect();
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), before + 2);
}

TEST_F(PendingInvitesListTest, ARefusedCancelSaysSoAndReadsNothingAgain)
{
    const QString id = invite(QStringLiteral("carol@example.com"));
    open();
    const QString cancelPath = invitesPath() + QLatin1Char('/') + id;
    backend->overrideRoute("DELETE", cancelPath, devbackend::ScriptedAnswer::json(403, Json{{"detail", "No"}}));
    const int before = reads();
    auto cancelling = list->cancel(id);
    EXPECT_TRUE(list->row(id)->isBusy());
    EXPECT_FALSE(list->row(id)->cancelButton()->isVisibleTo(list->row(id)));
    test::waitForTask(std::move(cancelling));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Couldn't cancel the invite"));
    EXPECT_FALSE(list->row(id)->isBusy());
    EXPECT_TRUE(list->row(id)->cancelButton()->isVisibleTo(list->row(id)));
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), before);
}

TEST_F(PendingInvitesListTest, RowsAreBusyOnTheirOwnAndASuccessReadsTheListAgain)
{
    const QString first = invite(QStringLiteral("carol@example.com"));
    const QString second = invite(QStringLiteral("dan@example.com"));
    open();
    PendingInviteRow* kept = list->row(second);
    QStringList shown;
    QObject::connect(window->snacks.get(), &SnackBarHost::snackBarShown, window->snacks.get(),
                     [&](quint64) { shown << window->snacks->currentText(); });
    auto resending = list->resend(second);
    auto cancelling = list->cancel(first);
    EXPECT_EQ(list->busyIds(), (QSet<QString>{first, second}));
    test::waitForTask(std::move(resending));
    // The cancel may have ended in the same wait; the resent row is free either way.
    EXPECT_FALSE(list->busyIds().contains(second));
    test::waitForTask(std::move(cancelling));
    EXPECT_TRUE(list->busyIds().isEmpty());
    // Either answer may come first: the other's bar waits behind it.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !shown.isEmpty(); }));
    if (window->snacks->queuedCount() > 0) {
        window->snacks->dismissCurrent();
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return shown.size() == 2; }));
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Invite cancelled"), QStringLiteral("Invite resent")}));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return settled() && rowIds().size() == 1; }));
    EXPECT_EQ(rowIds(), QStringList{QStringLiteral("invite-") + second});
    // The remaining row is the same widget across the reloads.
    EXPECT_EQ(list->row(second), kept);
    EXPECT_EQ(backend->requestsTo(invitesPath() + QLatin1Char('/') + second + QStringLiteral("/resend"), "POST").size(), 1);
}

TEST_F(PendingInvitesListTest, ClosedWhileAnActionRunsItShowsAndReadsNothing)
{
    const QString id = invite(QStringLiteral("carol@example.com"));
    open();
    const int before = reads();
    auto cancelling = list->cancel(id);
    list.reset();
    test::waitForTask(std::move(cancelling));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->snacks->isShowing());
    EXPECT_EQ(window->snacks->queuedCount(), 0);
    EXPECT_EQ(reads(), before);
    // The cancel itself went through.
    EXPECT_TRUE(test::waitForTask(service->getTeamInvites(acme)).isEmpty());
}

} // namespace tolvik
