#include "providers/teams/invite_link_answers.h"

#include "providers/session/account_session_provider.h"
#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {

class InviteLinkAnswersTest : public test::TeamsWiringTest
{
protected:
    // Alice invites ann@x.io to Acme; answers the link's token.
    QString inviteAnn()
    {
        const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        CreateInviteOptions options;
        options.inviteeEmail = QStringLiteral("ann@x.io");
        const Json sent = test::waitForTask(service->createInvite(acme, options));
        return QString::fromStdString(sent["invite"]["token"].get<std::string>());
    }
};

// The record says whether the invite is for the viewer only when the request went with
// the viewer's token, so it shows whose teams the page spoke through.
TEST_F(InviteLinkAnswersTest, SignedInAsksWithTheAccountSignedOutWithNoTokenAtAll)
{
    const QString token = inviteAnn();
    const test::DevBackendAccount ann = backend.createAccount(QStringLiteral("ann@x.io"), QStringLiteral("Ann"));
    signedIn = ann;
    {
        InviteLinkAnswers answers(*state);
        const std::optional<Json> record = test::waitForTask(answers.resolve(token));
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["addressed_to_viewer"], true);
    }

    // Signed out while a process-wide token is still at hand: none of it goes out.
    test::waitForTask(sessions->end());
    ASSERT_EQ(sessionOf(*state), nullptr);
    InviteLinkAnswers answers(*state);
    const std::optional<Json> record = test::waitForTask(answers.resolve(token));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["team_name"], "Acme");
    EXPECT_TRUE((*record)["addressed_to_viewer"].is_null());
    EXPECT_FALSE(test::waitForTask(answers.resolve(QStringLiteral("unknown-token"))));
}

} // namespace tolvik
