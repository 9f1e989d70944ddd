#include "providers/embeds/embeds_notifier.h"
#include "providers/embeds/workspace_embeds_provider.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/embeds/embeds_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// Ada owns Acme, which has the embed "Help"; Bo is a plain member of Acme.
class EmbedsScopeTest : public ::testing::Test
{
protected:
    EmbedsScopeTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
        AccountSession& session = window.signIn(ada);
        test::waitForTask(EmbedsService::of(session).create(QStringLiteral("Help"), acme));
        window.signOut();
    }

    void openAcmeAs(const test::TestSignIn& who)
    {
        window.signIn(who);
        window.state().read(teamsUserProvider).setUserId(who.account().userId);
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
    }
    const EmbedsState& embeds() { return window.state().read(embedsProvider).state(); }
    EmbedsScope scope() { return window.state().read(embedsScopeProvider).state(); }
    bool sectionShown() { return window.state().read(embedsSectionVisibleProvider).state(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestWindow window{process};
    QString acme;
};

} // namespace

TEST_F(EmbedsScopeTest, AnOwnerSeesTheWorkspacesEmbedsAndTheSection)
{
    openAcmeAs(ada);
    ASSERT_TRUE(test::pumpUntil([&] { return scope().teamId == acme; }));
    EXPECT_EQ(scope().userId, ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return embeds().embeds.size() == 1; }));
    EXPECT_EQ(embeds().embeds[0].name, QStringLiteral("Help"));
    EXPECT_TRUE(sectionShown());

    // Back in the personal space nothing of Acme's stays.
    test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(QStringLiteral("personal")));
    ASSERT_TRUE(test::pumpUntil([&] { return !scope().teamId; }));
    EXPECT_TRUE(embeds().embeds.isEmpty());
    EXPECT_FALSE(sectionShown());
}

TEST_F(EmbedsScopeTest, AMemberWhoIsNotAdminGetsNoTeamNoListAndNoSection)
{
    openAcmeAs(bo);
    ASSERT_TRUE(test::pumpUntil([&] { return scope().userId == bo.account().userId; }));
    test::pumpUntil([] { return false; }, 300); // let the teams list and member list arrive
    EXPECT_FALSE(scope().teamId);
    EXPECT_TRUE(embeds().embeds.isEmpty());
    EXPECT_FALSE(sectionShown());
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/embeds"), "GET").isEmpty());
}

TEST_F(EmbedsScopeTest, AWorkspacesEmbedsStreamCachesAndARefusalEmptiesTheCache)
{
    AccountSession& session = window.signIn(bo);
    EmbedsService& service = EmbedsService::of(session);
    const QString other =
        process.backend()->createTeam(QStringLiteral("Other"), QStringLiteral("company"), ada.account().userId);

    // A member reads Acme's list; it is cached for the next time.
    auto& acmeList = window.state().read(workspaceEmbedsProvider(acme));
    ASSERT_TRUE(test::pumpUntil([&] { return acmeList.state().embeds.has_value(); }));
    EXPECT_EQ(acmeList.state().embeds->size(), 1);
    EXPECT_EQ(service.readCache(bo.account().userId, acme)->size(), 1);

    // A list cached from before, now refused: both empty.
    service.writeCache(bo.account().userId, other, service.readCache(bo.account().userId, acme).value());
    auto& otherList = window.state().read(workspaceEmbedsProvider(other));
    EXPECT_EQ(otherList.state().embeds.value_or(QList<Embed>()).size(), 1) << "the cached list first";
    ASSERT_TRUE(test::pumpUntil([&] { return otherList.state().embeds && otherList.state().embeds->isEmpty(); }));
    EXPECT_TRUE(service.readCache(bo.account().userId, other).value().isEmpty());
}

} // namespace tolvik
