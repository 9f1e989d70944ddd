#include "services/community/community_service.h"

#include "community/community_routes.h"
#include "dev_backend.h"
#include "event_hub.h"
#include "api_context.h"
#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's and Bo's community clients over the stand-in's own routes.
class CommunityServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
    }

    CommunityService clientOf(test::TestSession& who)
    {
        return CommunityService(BackendJsonClient(who.session().credentials().currentToken), &who.session().gateway());
    }
    CommunityPost post(CommunityService& client, const QString& title, std::optional<QString> teamId,
                       CommunityPostType type = CommunityPostType::discussion)
    {
        CommunityPostDraft draft;
        draft.title = title;
        draft.body = QStringLiteral("Body of ") + title;
        draft.teamId = std::move(teamId);
        draft.postType = type;
        if (type == CommunityPostType::bounty) {
            draft.bountyCurrency = QStringLiteral("influence");
            draft.bountyAmount = 10;
        }
        return test::waitForTask(client.createPost(draft));
    }
    QString lastQuery(const QString& path)
    {
        const QList<devbackend::HttpRequest> requests = process.backend()->requestsTo(path);
        return requests.isEmpty() ? QString() : requests.last().query;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    QString acme;
};

TEST_F(CommunityServiceTest, PulsePagesSendOnlyWhatIsGivenAndPageWithoutRepeats)
{
    CommunityService client = clientOf(ada);
    for (int i = 0; i < 27; ++i)
        post(client, QStringLiteral("Public %1").arg(i), std::nullopt);
    post(client, QStringLiteral("Inside"), acme);

    const CommunityPage<PulseEntry> first = test::waitForTask(client.getPulse(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(lastQuery(QStringLiteral("/api/v1/community/pulse")), QStringLiteral("limit=25"));
    ASSERT_EQ(first.items.size(), 25);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.items.first().post->title, QStringLiteral("Public 26")) << "newest first";
    const CommunityPage<PulseEntry> second = test::waitForTask(client.getPulse(std::nullopt, std::nullopt, first.nextCursor));
    ASSERT_EQ(second.items.size(), 2);
    EXPECT_FALSE(second.nextCursor);
    EXPECT_EQ(second.items.last().post->title, QStringLiteral("Public 0"));

    const CommunityPage<PulseEntry> market =
        test::waitForTask(client.getPulse(PulseKind::market, acme, QStringLiteral("0")));
    EXPECT_EQ(lastQuery(QStringLiteral("/api/v1/community/pulse")),
              QStringLiteral("team_id=%1&kind=market&cursor=0&limit=25").arg(acme));
    EXPECT_TRUE(market.items.isEmpty()) << "posts are company entries";
    const CommunityPage<PulseEntry> workspace = test::waitForTask(client.getPulse(std::nullopt, acme, std::nullopt));
    ASSERT_EQ(workspace.items.size(), 1);
    EXPECT_EQ(workspace.items.first().post->teamId, acme);
}

TEST_F(CommunityServiceTest, AMalformedEntrySkipsOnlyItselfAndAMalformedPageFails)
{
    const auto pageOf = [](Json items) { return CommunityService::pulsePageFrom(Json{{"items", std::move(items)}}); };
    const Json good{{"post", {{"id", "p1"}, {"user_id", "u"}}}};
    const Json badPost{{"post", {{"id", "p2"}, {"user_id", "u"}, {"title", 5}}}};
    const Json badUpdate{{"update", {{"message_id", "m"}, {"room_id", "r"}}}}; // no entry id
    const CommunityPage<PulseEntry> page = pageOf(Json::array({badPost, good, badUpdate, Json{{"id", "x"}}}));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items.first().id, QStringLiteral("p1"));

    EXPECT_TRUE(CommunityService::pulsePageFrom(Json::object()).items.isEmpty());
    EXPECT_FALSE(CommunityService::pulsePageFrom(Json::object()).nextCursor);
    EXPECT_THROW(pageOf(Json::array({good, 3})), JsonFormatError);
    EXPECT_THROW(CommunityService::pulsePageFrom(Json::array()), JsonFormatError);

    // Over the wire the page keeps its good entries too.
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/pulse"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"items", Json::array({badPost, good})}}));
    CommunityService client = clientOf(ada);
    EXPECT_EQ(test::waitForTask(client.getPulse(std::nullopt, std::nullopt, std::nullopt)).items.size(), 1);
}

TEST_F(CommunityServiceTest, PostsCommentsAndLikesRoundTripThroughTheStandIn)
{
    CommunityService adaClient = clientOf(ada);
    CommunityService boClient = clientOf(bo);
    const CommunityPost created = post(adaClient, QStringLiteral("Hello"), acme);
    EXPECT_EQ(created.userId, ada.account().userId);
    EXPECT_EQ(created.teamId, acme);
    const QList<devbackend::HttpRequest> creates = process.backend()->requestsTo(QStringLiteral("/api/v1/community/posts"), "POST");
    ASSERT_FALSE(creates.isEmpty());
    const Json sent = Json::parse(creates.last().body.toStdString());
    EXPECT_EQ(sent.begin().key(), "team_id");
    EXPECT_FALSE(sent.contains("bounty_amount"));

    EXPECT_EQ(test::waitForTask(boClient.getPost(created.id))->title, QStringLiteral("Hello"));
    EXPECT_FALSE(test::waitForTask(boClient.getPost(QStringLiteral("nope"))));

    EXPECT_EQ(test::waitForTask(boClient.setLike(created.id, true)), (CommunityLikeResult{1, true}));
    EXPECT_EQ(test::waitForTask(adaClient.setLike(created.id, true)), (CommunityLikeResult{2, true}));
    EXPECT_EQ(test::waitForTask(boClient.setLike(created.id, false)), (CommunityLikeResult{1, false}));

    const CommunityComment comment = test::waitForTask(boClient.addComment(created.id, QStringLiteral("Nice"), std::nullopt));
    const CommunityComment reply = test::waitForTask(adaClient.addComment(created.id, QStringLiteral("Thanks"), comment.id));
    EXPECT_EQ(reply.parentCommentId, comment.id);
    EXPECT_TRUE(test::waitForTask(boClient.trashComment(comment.id)).isDeleted);
    EXPECT_FALSE(test::waitForTask(boClient.restoreComment(comment.id)).isDeleted);
    const CommunityPage<CommunityComment> comments = test::waitForTask(adaClient.getComments(created.id, std::nullopt));
    EXPECT_EQ(lastQuery(QStringLiteral("/api/v1/community/posts/%1/comments").arg(created.id)), QStringLiteral("limit=50"));
    ASSERT_EQ(comments.items.size(), 2);
    EXPECT_EQ(test::waitForTask(adaClient.getPost(created.id))->commentCount, 2);

    const CommunityPost edited = test::waitForTask(adaClient.updatePost(created.id, QStringLiteral("New body"), QStringLiteral("New")));
    EXPECT_EQ(edited.title, QStringLiteral("New"));
    EXPECT_THROW(test::waitForTask(boClient.updatePost(created.id, QStringLiteral("x"), QStringLiteral("x"))), BackendApiException);
    test::waitForTask(adaClient.deletePost(created.id));
    EXPECT_FALSE(test::waitForTask(adaClient.getPost(created.id)));
    EXPECT_EQ(test::waitForTask(adaClient.restorePost(created.id)).id, created.id);
}

TEST_F(CommunityServiceTest, AnIdThatIsNoPathSegmentSendsNothing)
{
    CommunityService client = clientOf(ada);
    process.backend()->clearRequestLog();
    const QString bad = QStringLiteral("..");
    const auto refusedAsNotFound = [](auto task) {
        try {
            test::waitForTask(std::move(task));
        } catch (const BackendApiException& refused) {
            return refused.status() == 404 && refused.code() == QStringLiteral("not_found");
        }
        return false;
    };
    EXPECT_TRUE(refusedAsNotFound(client.setLike(bad, true)));
    EXPECT_TRUE(refusedAsNotFound(client.deletePost(bad)));
    EXPECT_TRUE(refusedAsNotFound(client.getComments(QStringLiteral("a/b"), std::nullopt)));
    EXPECT_TRUE(refusedAsNotFound(client.boostPost(QString(), 3)));
    const Json claimed = test::waitForTask(client.claimBounty(bad));
    EXPECT_EQ(claimed["success"], false);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(CommunityServiceTest, BountyStepsAnswerRefusalsAsObjects)
{
    CommunityService adaClient = clientOf(ada);
    CommunityService boClient = clientOf(bo);
    const CommunityPost bounty = post(adaClient, QStringLiteral("Fix it"), acme, CommunityPostType::bounty);
    EXPECT_EQ(bounty.bountyStatus, BountyStatus::open);
    EXPECT_EQ(bounty.bountyRewardDisplay(), QStringLiteral("10 I"));

    const Json claimed = test::waitForTask(boClient.claimBounty(bounty.id));
    EXPECT_EQ(claimed["success"], true);
    const Json again = test::waitForTask(boClient.claimBounty(bounty.id));
    EXPECT_EQ(again, (Json{{"success", false}, {"error", "This bounty is not open."}}));
    const Json notTheAuthor = test::waitForTask(boClient.completeBounty(bounty.id, true));
    EXPECT_EQ(notTheAuthor["success"], false);
    const Json done = test::waitForTask(adaClient.completeBounty(bounty.id, true));
    EXPECT_EQ(done["success"], true);
    EXPECT_EQ(test::waitForTask(adaClient.getPost(bounty.id))->bountyStatus, BountyStatus::completed);

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/community/bounties/%1/claim").arg(bounty.id),
                                     devbackend::ScriptedAnswer{});
    EXPECT_EQ(test::waitForTask(boClient.claimBounty(bounty.id)),
              (Json{{"success", false}, {"error", "Unexpected response"}}));
}

TEST_F(CommunityServiceTest, ABoostSpendsInfluenceAndIsRefusedWithoutEnough)
{
    CommunityService adaClient = clientOf(ada);
    CommunityService boClient = clientOf(bo);
    const CommunityPost created = post(adaClient, QStringLiteral("Boost me"), std::nullopt);
    devbackend::standInSetWalletBalance(process.backend()->store(), bo.account().userId, QStringLiteral("influence"), 5);

    EXPECT_EQ(test::waitForTask(boClient.boostPost(created.id, 3)), (CommunityBoostResult{1, 3}));
    EXPECT_EQ(devbackend::standInWalletBalance(process.backend()->store(), bo.account().userId, QStringLiteral("influence")), 2);
    try {
        test::waitForTask(boClient.boostPost(created.id, 3));
        ADD_FAILURE() << "a boost above the balance was accepted";
    } catch (const BackendApiException& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("insufficient_balance"));
        EXPECT_EQ(refused.message(), QStringLiteral("You only have 2 Influence, so this boost of 3 can't be made."));
    }
    EXPECT_EQ(devbackend::standInWalletBalance(process.backend()->store(), bo.account().userId, QStringLiteral("influence")), 2);
    EXPECT_EQ(test::waitForTask(boClient.getPost(created.id))->boostCount, 1);
}

TEST_F(CommunityServiceTest, FeedTopicsCarryPostEventsToTheirMembersOnly)
{
    EXPECT_EQ(CommunityService::feedTopic(std::nullopt), QStringLiteral("community:vandry"));
    EXPECT_EQ(CommunityService::feedTopic(QStringLiteral("t1")), QStringLiteral("community:t1"));

    test::TestSession cy(process, process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy")));
    CommunityService boClient = clientOf(bo);
    CommunityService cyClient = clientOf(cy);
    QList<Json> boHeard;
    QList<Json> cyHeardAcme;
    QList<Json> cyHeardPublic;
    const auto stopBo = boClient.listenFeed(acme, [&](const Json& data) { boHeard.append(data); });
    const auto stopCyAcme = cyClient.listenFeed(acme, [&](const Json& data) { cyHeardAcme.append(data); });
    const auto stopCyPublic = cyClient.listenFeed(std::nullopt, [&](const Json& data) { cyHeardPublic.append(data); });
    bo.session().inboxRouter().startForCurrentUser();
    cy.session().inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return bo.session().gateway().isConnected() && cy.session().gateway().isConnected(); }));

    devbackend::EventHub& hub = process.backend()->events();
    ASSERT_TRUE(test::pumpUntil([&] {
        hub.publishTopic(QStringLiteral("community:") + acme, QStringLiteral("other.event"), QStringLiteral("x"), Json{{"n", 1}});
        hub.publishTopic(QStringLiteral("community:") + acme, QStringLiteral("community.post"), QStringLiteral("x"),
                         Json{{"action", "created"}});
        hub.publishTopic(QStringLiteral("community:vandry"), QStringLiteral("community.post"), QStringLiteral("x"),
                         Json{{"action", "created"}});
        return !boHeard.isEmpty() && !cyHeardPublic.isEmpty();
    }));
    for (const Json& data : boHeard)
        EXPECT_EQ(data, (Json{{"action", "created"}})) << "only community.post is handed on";
    EXPECT_TRUE(cyHeardAcme.isEmpty()) << "a workspace's topic is its members' alone";
    stopBo();
    stopCyAcme();
    stopCyPublic();
}

} // namespace
} // namespace tolvik
