#include "providers/teams/workspace_notifier.h"
#include "screens/teams/invite_deep_link_screen.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

// An invite link page over the stand-in, for whoever the test signs in.
class InviteLinkScreenTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        ann = backend.createAccount(QStringLiteral("ann@x.io"), QStringLiteral("Ann"));
        bobX = backend.createAccount(QStringLiteral("bob@x.io"), QStringLiteral("Bob X"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    }
    void TearDown() override
    {
        screen.reset();
        TeamsWiringTest::TearDown();
    }

    void signInAs(const test::DevBackendAccount& account)
    {
        signedIn = account;
        viewer = InviteViewer{account.userId, account.email};
        user().setUserId(account.userId);
    }
    void signOutAll()
    {
        signedIn = test::DevBackendAccount{};
        viewer.reset();
        user().setUserId(std::nullopt);
    }

    // Alice invites by address; answers the invite's id and link token.
    std::pair<QString, QString> inviteByEmail(const QString& email)
    {
        const test::DevBackendAccount as = std::exchange(signedIn, alice);
        CreateInviteOptions options;
        options.inviteeEmail = email;
        const Json sent = test::waitForTask(service->createInvite(acme, options));
        signedIn = as;
        return {QString::fromStdString(sent["invite"]["id"].get<std::string>()),
                QString::fromStdString(sent["invite"]["token"].get<std::string>())};
    }

    void resolveAnswers(const QString& token, const Json& record)
    {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/invites/resolve/") + token,
                               devbackend::ScriptedAnswer::json(200, record));
    }

    InviteDeepLinkScreen& open(const QString& token)
    {
        InviteLinkDeps deps;
        deps.answers = std::make_shared<InviteLinkAnswers>(*state, service.get());
        deps.viewer = [this] { return viewer; };
        deps.signOut = [this]() -> QCoro::Task<void> {
            ++signOuts;
            co_return;
        };
        screen = std::make_unique<InviteDeepLinkScreen>(
            *state, token, [this](const QString& location) { visited << location; }, deps);
        screen->resize(600, 700);
        screen->show();
        EXPECT_TRUE(test::teamsWiringSpinUntil([this] { return !screen->isLoading(); }));
        return *screen;
    }

    QString text(const char* name) const
    {
        for (const QLabel* label : screen->findChildren<QLabel*>(QString::fromLatin1(name))) {
            if (label->isVisibleTo(screen.get()))
                return label->text();
        }
        return QStringLiteral("<none>");
    }
    QStringList bannerTexts() const
    {
        QStringList out;
        for (const InviteBanner* banner : screen->findChildren<InviteBanner*>()) {
            if (banner->isVisibleTo(screen.get()))
                out << banner->text();
        }
        return out;
    }
    AppButton* button(const char* name) const
    {
        for (AppButton* found : screen->findChildren<AppButton*>(QString::fromLatin1(name))) {
            if (found->isVisibleTo(screen.get()))
                return found;
        }
        return nullptr;
    }
    QStringList shownTexts() const
    {
        QStringList out;
        for (const QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->isVisibleTo(screen.get()))
                out << label->text();
        }
        return out;
    }

    test::DevBackendAccount ann;
    test::DevBackendAccount bobX;
    QString acme;
    std::optional<InviteViewer> viewer;
    QStringList visited;
    int signOuts = 0;
    std::unique_ptr<InviteDeepLinkScreen> screen;
};


TEST(InviteLinkRules, WhatTheCardOffers)
{
    const InviteViewer annViewer{QStringLiteral("u-ann"), QStringLiteral("Ann@X.io")};
    struct Case
    {
        const char* what;
        Json invite;
        std::optional<InviteViewer> viewer;
        InviteCardOffer expected;
    };
    const Case cases[] = {
        {"expired by flag, signed out", {{"status", "pending"}, {"is_expired", true}}, std::nullopt, InviteCardOffer::expired},
        {"expired by flag wins over a refusal", {{"status", "declined"}, {"is_expired", true}}, annViewer,
         InviteCardOffer::expired},
        {"expired by status", {{"status", "expired"}}, annViewer, InviteCardOffer::expired},
        {"declined", {{"status", "declined"}}, annViewer, InviteCardOffer::responded},
        {"any other status", {{"status", "revoked"}}, std::nullopt, InviteCardOffer::responded},
        {"accepted, signed out", {{"status", "accepted"}}, std::nullopt, InviteCardOffer::signIn},
        {"pending in app, signed out", {{"status", "pending_in_app"}}, std::nullopt, InviteCardOffer::signIn},
        {"the record's own verdict wins", {{"status", "pending"}, {"invitee_email", "ann@x.io"}, {"addressed_to_viewer", false}},
         annViewer, InviteCardOffer::wrongAccount},
        {"no address is for anyone", {{"status", "pending"}}, annViewer, InviteCardOffer::answer},
        {"addresses compare in any case", {{"status", "pending"}, {"invitee_email", "ANN@x.IO"}}, annViewer,
         InviteCardOffer::answer},
        {"another address", {{"status", "pending"}, {"invitee_email", "bob@x.io"}}, annViewer,
         InviteCardOffer::wrongAccount},
        {"a viewer without an address", {{"status", "pending"}, {"invitee_email", "ann@x.io"}},
         InviteViewer{QStringLiteral("u-ann"), std::nullopt}, InviteCardOffer::wrongAccount},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inviteCardOffer(c.invite, c.viewer), c.expected) << c.what;
    EXPECT_EQ(inviteWrongAccountText(Json{{"invitee_email", "bob@x.io"}}, annViewer),
              QStringLiteral("This invite is for bob@x.io. You're signed in as Ann@X.io."));
    EXPECT_EQ(inviteWrongAccountText(Json::object(), InviteViewer{QStringLiteral("u"), std::nullopt}),
              QStringLiteral("This invite is for another account. You're signed in as another account."));
    EXPECT_EQ(inviteSignInLocation(QStringLiteral("a b/c")), QStringLiteral("/auth?redirect=%2Finvite%2Fa%2520b%252Fc"));
}

TEST_F(InviteLinkScreenTest, AnUnknownLinkIsAnInvalidInviteWithAWayHome)
{
    signOutAll();
    open(QStringLiteral("no-such-token"));
    EXPECT_FALSE(screen->invite());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Invalid invite")));
    EXPECT_EQ(text("inviteLinkErrorText"), QStringLiteral("This invite link is invalid or has been cancelled."));
    ASSERT_TRUE(button("inviteLinkGoHome"));
    EXPECT_EQ(button("inviteLinkGoHome")->label(), QStringLiteral("Go home"));
    button("inviteLinkGoHome")->activate();
    EXPECT_EQ(visited, QStringList{QStringLiteral("/home")});
    // The link was asked about once, without a bearer token.
    const QList<devbackend::HttpRequest> asked = backend->requestsTo(QStringLiteral("/api/v1/invites/resolve/no-such-token"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().bearerToken().isEmpty());
}

TEST_F(InviteLinkScreenTest, AnsweredAndExpiredInvitesShowOnlyTheirBanner)
{
    struct Case
    {
        const char* what;
        Json record;
        QString banner;
    };
    const Case cases[] = {
        {"declined", {{"id", "i1"}, {"status", "declined"}, {"team_name", "Acme"}},
         QStringLiteral("This invite has already been responded to.")},
        {"expired flag", {{"id", "i1"}, {"status", "pending"}, {"is_expired", true}, {"team_name", "Acme"}},
         QStringLiteral("This invite has expired.")},
    };
    for (const bool signedInNow : {false, true}) {
        if (signedInNow)
            signInAs(ann);
        else
            signOutAll();
        for (const Case& c : cases) {
            resolveAnswers(QStringLiteral("tok"), c.record);
            open(QStringLiteral("tok"));
            EXPECT_EQ(bannerTexts(), QStringList{c.banner}) << c.what << " signed in: " << signedInNow;
            EXPECT_FALSE(button("inviteLinkAccept")) << c.what;
            EXPECT_FALSE(button("inviteLinkSignIn")) << c.what;
            EXPECT_EQ(text("inviteLinkTitle"), QStringLiteral("Join Acme"));
        }
    }
    EXPECT_TRUE(visited.isEmpty());
}

TEST_F(InviteLinkScreenTest, SignedOutTheInviteAsksForSignInAndComesBackToTheLink)
{
    const auto [inviteId, token] = inviteByEmail(QStringLiteral("ann@x.io"));
    signOutAll();
    open(token);
    ASSERT_TRUE(screen->invite());
    EXPECT_EQ(text("inviteLinkTitle"), QStringLiteral("Join Acme"));
    EXPECT_EQ(text("inviteLinkInvitedLine"), QStringLiteral("Alice invited you as member"));
    ASSERT_TRUE(button("inviteLinkSignIn"));
    EXPECT_EQ(button("inviteLinkSignIn")->label(), QStringLiteral("Sign in to accept"));
    EXPECT_EQ(text("inviteLinkSentTo"), QStringLiteral("Invite sent to ann@x.io"));
    button("inviteLinkSignIn")->activate();
    EXPECT_EQ(visited, QStringList{QStringLiteral("/auth?redirect=%2Finvite%2F") + token});
    EXPECT_EQ(signOuts, 0);
}

TEST_F(InviteLinkScreenTest, AnAcceptForAnotherAccountShowsWhoItIsForAndOffersAnotherSignIn)
{
    const auto [inviteId, token] = inviteByEmail(QStringLiteral("bob@x.io"));
    signInAs(ann);
    // The link looked like Ann's; the backend refuses her accept.
    resolveAnswers(token, Json{{"id", inviteId.toStdString()}, {"team_id", acme.toStdString()}, {"team_name", "Acme"},
                               {"invitee_email", "bob@x.io"}, {"status", "pending"}, {"addressed_to_viewer", true}});
    open(token);
    ASSERT_TRUE(button("inviteLinkAccept"));
    test::waitForTask(screen->accept());
    EXPECT_EQ(bannerTexts(), QStringList{QStringLiteral("This invite is for bob@x.io. You're signed in as ann@x.io.")});
    EXPECT_FALSE(button("inviteLinkAccept"));
    EXPECT_TRUE(screen->errorText().isEmpty());
    EXPECT_EQ(state->read(workspaceProvider).mode(), QStringLiteral("personal"));

    ASSERT_TRUE(button("inviteLinkOtherAccount"));
    button("inviteLinkOtherAccount")->activate();
    ASSERT_TRUE(test::teamsWiringSpinUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(visited, QStringList{QStringLiteral("/auth?redirect=%2Finvite%2F") + token});
}

TEST_F(InviteLinkScreenTest, AcceptingJoinsSwitchesToTheWorkspaceAndGoesHome)
{
    const auto [inviteId, token] = inviteByEmail(QStringLiteral("bob@x.io"));
    signInAs(bobX);
    open(token);
    ASSERT_TRUE(button("inviteLinkAccept"));
    EXPECT_EQ(button("inviteLinkDecline")->label(), QStringLiteral("Decline"));
    auto accepting = screen->accept();
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(button("inviteLinkAccept")->interactionEnabled());
    EXPECT_FALSE(button("inviteLinkDecline")->interactionEnabled());
    test::waitForTask(std::move(accepting));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/home")});
    EXPECT_EQ(state->read(workspaceProvider).mode(), acme);
}

TEST_F(InviteLinkScreenTest, AnInviteAlreadyAcceptedByTheViewerSwitchesAtOnce)
{
    signInAs(bobX);
    resolveAnswers(QStringLiteral("tok"), Json{{"id", "i1"}, {"team_id", acme.toStdString()}, {"team_name", "Acme"},
                                               {"status", "accepted"}, {"addressed_to_viewer", true}});
    open(QStringLiteral("tok"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/home")});
    EXPECT_EQ(state->read(workspaceProvider).mode(), acme);
}

TEST_F(InviteLinkScreenTest, AFailedDeclineIsSaidAndTheInviteStaysToAnswer)
{
    const auto [inviteId, token] = inviteByEmail(QStringLiteral("bob@x.io"));
    signInAs(bobX);
    open(token);
    const QString declinePath = QStringLiteral("/api/v1/invites/") + inviteId + QStringLiteral("/decline");
    backend->overrideRoute("POST", declinePath, devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(screen->decline());
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_EQ(text("inviteLinkError"), QStringLiteral("Failed to decline invite"));
    ASSERT_TRUE(button("inviteLinkAccept"));
    EXPECT_TRUE(button("inviteLinkAccept")->interactionEnabled());
    EXPECT_TRUE(button("inviteLinkDecline")->interactionEnabled());

    test::waitForTask(screen->decline());
    EXPECT_EQ(visited, QStringList{QStringLiteral("/home")});
    EXPECT_EQ(backend->requestsTo(declinePath, "POST").size(), 2);
}

} // namespace tolvik
