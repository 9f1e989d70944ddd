#include "providers/community/community_actions.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/community/community_test_support.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CommunityActionsTest : public ::testing::Test, public test::CommunityAccounts
{
protected:
    CommunityNotifier actions()
    {
        CommunityNotifier::Deps deps;
        deps.service = &service;
        deps.open = &CommunityOpenFeeds::of(ada.session());
        deps.author = [] { return CommunityNotifier::Author{QStringLiteral("Ada Lovelace"), QStringLiteral("https://a.png")}; };
        return CommunityNotifier(std::move(deps));
    }
    // Two feeds of the public page, as two windows show it, both loaded.
    void openTwoPublicFeeds()
    {
        left = feed(std::nullopt);
        right = feed(std::nullopt);
        ASSERT_TRUE(test::waitForTask(left->refreshFeed()));
        ASSERT_TRUE(test::waitForTask(right->refreshFeed()));
    }
    static std::optional<CommunityPost> shown(AllCommunityNotifier& feed, const QString& id)
    {
        return feed.state().postById(id);
    }

    std::unique_ptr<AllCommunityNotifier> left;
    std::unique_ptr<AllCommunityNotifier> right;
};

TEST_F(CommunityActionsTest, ALikeShowsAtOnceThenTheServersCountInEveryFeed)
{
    const CommunityPost liked = post(bo, QStringLiteral("Like me"), std::nullopt);
    openTwoPublicFeeds();
    CommunityNotifier notifier = actions();
    process.backend()->overrideRoute("PUT", QStringLiteral("/api/v1/community/posts/%1/like").arg(liked.id),
                                     devbackend::ScriptedAnswer::json(200, Json{{"liked", true}, {"like_count", 5}}));
    QCoro::Task<bool> liking = notifier.toggleLike(*shown(*left, liked.id));
    for (AllCommunityNotifier* feed : {left.get(), right.get()}) {
        EXPECT_EQ(shown(*feed, liked.id)->likeCount, 1);
        EXPECT_TRUE(shown(*feed, liked.id)->isLikedByMe);
    }
    EXPECT_TRUE(test::waitForTask(std::move(liking)));
    for (AllCommunityNotifier* feed : {left.get(), right.get()})
        EXPECT_EQ(shown(*feed, liked.id)->likeCount, 5);

    // Unliking a post at 0 shows 0, never below.
    const CommunityPost unliked = post(bo, QStringLiteral("Zero"), std::nullopt);
    ASSERT_TRUE(test::waitForTask(left->refreshFeed()));
    CommunityPost claimed = *shown(*left, unliked.id);
    claimed.isLikedByMe = true;
    QCoro::Task<bool> unliking = notifier.toggleLike(claimed);
    EXPECT_EQ(shown(*left, unliked.id)->likeCount, 0);
    EXPECT_TRUE(test::waitForTask(std::move(unliking)));
}

TEST_F(CommunityActionsTest, ARefusedLikeRestoresThePostAndAnswersFalse)
{
    const CommunityPost target = post(bo, QStringLiteral("Locked"), std::nullopt);
    openTwoPublicFeeds();
    CommunityNotifier notifier = actions();
    process.backend()->overrideRoute("PUT", QStringLiteral("/api/v1/community/posts/%1/like").arg(target.id),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed"}}));
    const CommunityPost before = *shown(*left, target.id);
    EXPECT_FALSE(test::waitForTask(notifier.toggleLike(before)));
    for (AllCommunityNotifier* feed : {left.get(), right.get()}) {
        EXPECT_EQ(shown(*feed, target.id)->likeCount, before.likeCount);
        EXPECT_FALSE(shown(*feed, target.id)->isLikedByMe);
    }
}

TEST_F(CommunityActionsTest, ADeleteLeavesEveryFeedAtOnceAndARefusalBringsItBack)
{
    const CommunityPost target = post(ada, QStringLiteral("Going"), std::nullopt);
    openTwoPublicFeeds();
    CommunityNotifier notifier = actions();
    process.backend()->overrideRoute("DELETE", QStringLiteral("/api/v1/community/posts/%1").arg(target.id),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "Try later"}}));
    QCoro::Task<std::optional<QString>> deleting = notifier.deletePost(target);
    EXPECT_FALSE(shown(*left, target.id));
    EXPECT_FALSE(shown(*right, target.id));
    EXPECT_TRUE(test::waitForTask(std::move(deleting))) << "the refusal's message";
    ASSERT_TRUE(test::pumpUntil([&] { return shown(*left, target.id) && shown(*right, target.id); }));

    // Accepted, it stays gone; a restore puts the caller's copy first again.
    EXPECT_FALSE(test::waitForTask(notifier.deletePost(target)));
    EXPECT_FALSE(shown(*left, target.id));
    EXPECT_FALSE(test::waitForTask(notifier.restorePost(target)));
    EXPECT_EQ(left->state().entries.first().id, target.id);
    EXPECT_EQ(right->state().entries.first().id, target.id);
}

TEST_F(CommunityActionsTest, ANewPostGoesFirstInItsFeedAndRefreshesOtherWorkspaceFeeds)
{
    std::unique_ptr<AllCommunityNotifier> vandry = feed(std::nullopt);
    std::unique_ptr<AllCommunityNotifier> workspace = feed(acme);
    std::unique_ptr<AllCommunityNotifier> market = feed(std::nullopt, CommunityFilter{PulseKind::market});
    ASSERT_TRUE(test::waitForTask(vandry->refreshFeed()));
    ASSERT_TRUE(test::waitForTask(market->refreshFeed()));
    ASSERT_TRUE(test::pumpUntil([&] { return !workspace->state().isLoading; }));
    CommunityNotifier notifier = actions();

    const int asked = service.pulseAsks;
    CommunityPostDraft draft;
    draft.title = QStringLiteral("Hello world");
    const std::optional<CommunityPost> created = test::waitForTask(notifier.createPost(draft));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->authorDisplayName, QStringLiteral("Ada Lovelace")) << "shown as the signed-in user";
    EXPECT_EQ(vandry->state().entries.first().id, created->id);
    EXPECT_FALSE(workspace->state().holdsPost(created->id)) << "a workspace feed ignores public posts";
    EXPECT_EQ(service.pulseAsks, asked) << "put first without a refresh";
    EXPECT_FALSE(market->state().holdsPost(created->id)) << "a market feed takes no posts";
    EXPECT_EQ(notifier.state(), CommunityState{});

    // A group post: the workspace feeds refresh, the public one does not.
    const QString design = process.backend()->createTeam(QStringLiteral("Design"), QStringLiteral("group"), ada.account().userId);
    draft.title = QStringLiteral("For design");
    draft.teamId = design;
    ASSERT_TRUE(test::waitForTask(notifier.createPost(draft)));
    ASSERT_TRUE(test::pumpUntil([&] { return service.pulseAsks == asked + 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return !workspace->state().isLoading; }));
    EXPECT_FALSE(vandry->state().entries.first().post->teamId) << "the public feed ignores group posts";

    // A refused create keeps its message in the state.
    draft.teamId = QStringLiteral("not-mine");
    EXPECT_FALSE(test::waitForTask(notifier.createPost(draft)));
    EXPECT_FALSE(notifier.state().isLoading);
    EXPECT_EQ(notifier.state().error, QStringLiteral("Not a member"));
}

TEST_F(CommunityActionsTest, EditsAndBoostsPatchEveryFeedAndRefusalsComeBackAsMessages)
{
    const CommunityPost mine = post(ada, QStringLiteral("Draft"), std::nullopt);
    openTwoPublicFeeds();
    CommunityNotifier notifier = actions();
    EXPECT_FALSE(test::waitForTask(notifier.updatePost(mine.id, QStringLiteral("Body"), QStringLiteral("Final"))));
    EXPECT_EQ(shown(*left, mine.id)->title, QStringLiteral("Final"));
    EXPECT_EQ(shown(*right, mine.id)->body, QStringLiteral("Body"));

    EXPECT_EQ(test::waitForTask(notifier.boostPost(mine.id, 4)),
              QStringLiteral("You only have 0 Influence, so this boost of 4 can't be made."));
    devbackend::standInSetWalletBalance(process.backend()->store(), ada.account().userId, QStringLiteral("influence"), 4);
    EXPECT_FALSE(test::waitForTask(notifier.boostPost(mine.id, 4)));
    EXPECT_EQ(shown(*right, mine.id)->boostCount, 1);
}

TEST_F(CommunityActionsTest, BountyStepsRefreshTheFeedsHoldingThePostUnlessRefused)
{
    CommunityService adaClient(BackendJsonClient(ada.session().credentials().currentToken));
    CommunityPostDraft draft;
    draft.title = QStringLiteral("Bounty");
    draft.postType = CommunityPostType::bounty;
    const CommunityPost bounty = test::waitForTask(adaClient.createPost(draft));
    openTwoPublicFeeds();
    CommunityNotifier notifier = actions();

    int asked = service.pulseAsks;
    // Ada may not claim her own bounty: refused, no refresh.
    EXPECT_EQ(test::waitForTask(notifier.claimBounty(bounty.id))["success"], false);
    EXPECT_EQ(service.pulseAsks, asked);
    // An answer without "success" still counts as done.
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/community/bounties/%1/complete").arg(bounty.id),
                                     devbackend::ScriptedAnswer::json(200, Json{{"post", nullptr}}));
    test::waitForTask(notifier.completeBounty(bounty.id, true));
    ASSERT_TRUE(test::pumpUntil([&] { return service.pulseAsks == asked + 2; }));
}

TEST(PulseAudiences, ThePersonalSpaceOffersPublicAloneAndAWorkspaceItsGroups)
{
    const auto audiences = [](CommunityWorkspace workspace, QList<GroupSummary> groups) {
        StateContainer root;
        StateContainer container(root, {communityWorkspaceProvider.overrideWithValue(workspace),
                                        myPulseGroupsProvider.overrideWithValue(groups), pulseAudiencesProvider.inScope()});
        return container.read(pulseAudiencesProvider).state();
    };
    const QList<PostAudience> personal = audiences(CommunityWorkspace{std::nullopt, QStringLiteral("My Space"), true, QStringLiteral("me")}, {});
    ASSERT_EQ(personal.size(), 1);
    EXPECT_EQ(personal.first(), (PostAudience{std::nullopt, QStringLiteral("Public"),
                                              QStringLiteral("Everyone on Tolvik can read this"),
                                              QStringLiteral("Everyone on Tolvik")}));

    GroupSummary design;
    design.id = QStringLiteral("g1");
    design.name = QStringLiteral("Design");
    design.members = {GroupPerson{QStringLiteral("a")}, GroupPerson{QStringLiteral("b")}, GroupPerson{QStringLiteral("c")}};
    GroupSummary solo;
    solo.id = QStringLiteral("g2");
    solo.name = QStringLiteral("Solo");
    solo.members = {GroupPerson{QStringLiteral("a")}};
    const QList<PostAudience> acme =
        audiences(CommunityWorkspace{std::nullopt, QStringLiteral("Acme"), false, QStringLiteral("acme")}, {design, solo});
    ASSERT_EQ(acme.size(), 3);
    EXPECT_EQ(acme[0], (PostAudience{QStringLiteral("acme"), QStringLiteral("Everyone at Acme"),
                                     QStringLiteral("Everyone at Acme can read this"), std::nullopt}));
    EXPECT_EQ(acme[1], (PostAudience{QStringLiteral("g1"), QStringLiteral("Design"),
                                     QStringLiteral("The Design group can read this"), QStringLiteral("3 people")}));
    EXPECT_EQ(acme[2].reach, QStringLiteral("1 person"));
    EXPECT_TRUE(audiences(CommunityWorkspace{std::nullopt, QStringLiteral("Workspace"), false, std::nullopt}, {}).isEmpty());
}

TEST_F(CommunityActionsTest, ALinkedPostIsReadByIdAndTellsGoneFromFailed)
{
    const CommunityPost written = post(bo, QStringLiteral("Linked"), std::nullopt);
    CommunityNotifier notifier = actions();
    const CommunityNotifier::PostLookup found = test::waitForTask(notifier.readPost(written.id));
    EXPECT_FALSE(found.failed);
    ASSERT_TRUE(found.post);
    EXPECT_EQ(found.post->title, QStringLiteral("Linked"));

    const CommunityNotifier::PostLookup gone = test::waitForTask(notifier.readPost(QStringLiteral("no-such-post")));
    EXPECT_FALSE(gone.failed);
    EXPECT_FALSE(gone.post);

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/feed"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    const CommunityNotifier::PostLookup failed = test::waitForTask(notifier.readPost(written.id));
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.post);

    CommunityNotifier signedOut(CommunityNotifier::Deps{});
    EXPECT_TRUE(test::waitForTask(signedOut.readPost(written.id)).failed);
}

} // namespace
} // namespace tolvik
