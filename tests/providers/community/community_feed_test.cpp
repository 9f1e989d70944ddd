#include "providers/community/community_feed.h"

#include "api_context.h"
#include "community/community_routes.h"
#include "dev_backend.h"
#include "providers/community/community_test_support.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/sync/sync_registry.h"
#include "store.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CommunityFeedTest : public ::testing::Test, public test::CommunityAccounts
{
protected:
    void waitLoaded(AllCommunityNotifier& feed)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !feed.state().isLoading; }));
    }
    PulseEntry cachedEntry(const char* id, const char* title)
    {
        return *PulseEntry::fromJson(Json{{"post", {{"id", id}, {"user_id", "u"}, {"title", title}, {"team_id", acme.toStdString()}}}});
    }
};

TEST_F(CommunityFeedTest, CachedEntriesShowWhileTheFirstRefreshRunsAndItsPageReplacesThem)
{
    test::waitForTask(CommunityCacheHelper::of(ada.session())
                          .saveEntries({cachedEntry("c1", "Cached 1"), cachedEntry("c2", "Cached 2")}, acme));
    post(bo, QStringLiteral("Fresh"), acme);
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/community/pulse"));

    std::unique_ptr<AllCommunityNotifier> feed = this->feed(acme);
    ASSERT_TRUE(test::pumpUntil([&] { return feed->state().entries.size() == 2; }));
    EXPECT_TRUE(feed->state().isLoading) << "the cache does not end loading";
    EXPECT_EQ(titles(feed->state()), (QStringList{QStringLiteral("Cached 1"), QStringLiteral("Cached 2")}));

    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    process.backend()->stopHolding();
    waitLoaded(*feed);
    EXPECT_EQ(titles(feed->state()), (QStringList{QStringLiteral("Fresh")}));
    // The unfiltered page went to the cache for the next start.
    const QList<PulseEntry> cached =
        test::waitForTask(CommunityCacheHelper::of(ada.session()).getEntries(acme));
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached.first().post->title, QStringLiteral("Fresh"));
}

TEST_F(CommunityFeedTest, OfTwoOverlappingRefreshesOnlyTheSecondApplies)
{
    devbackend::standInAddPulseUpdate(process.backend()->store(), acme,
                                      Json{{"id", "u1"}, {"kind", "market"}, {"at", "2026-01-01T00:00:00Z"},
                                           {"update", {{"message_id", "m1"}, {"room_id", "r1"}, {"title", "Market news"}}}});
    post(bo, QStringLiteral("Company post"), acme);
    std::unique_ptr<AllCommunityNotifier> feed = this->feed(acme);
    waitLoaded(*feed);
    ASSERT_EQ(feed->state().entries.size(), 2);

    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/community/pulse"));
    QCoro::Task<bool> first = feed->refreshFeed();
    feed->setFilter(CommunityFilter{PulseKind::market});
    // The filter shows its part of the last unfiltered page at once.
    EXPECT_EQ(titles(feed->state()), (QStringList{QStringLiteral("u1")}));
    EXPECT_TRUE(feed->state().isLoading);
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 2; }));
    process.backend()->stopHolding();
    EXPECT_FALSE(test::waitForTask(std::move(first))) << "the overtaken refresh reports no success";
    waitLoaded(*feed);
    EXPECT_EQ(titles(feed->state()), (QStringList{QStringLiteral("u1")}));

    // Back to all kinds: the cached unfiltered page shows until the refresh lands.
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/community/pulse"));
    feed->setFilter(CommunityFilter{});
    EXPECT_EQ(feed->state().entries.size(), 2);
    EXPECT_TRUE(feed->state().isLoading);
    process.backend()->stopHolding();
    waitLoaded(*feed);
}

TEST_F(CommunityFeedTest, CreatedEventsInABurstCauseOneRefreshASecondAfterTheLast)
{
    // The events are the test's own: the gateway's pushes of the posts below would come at any
    // time and start refreshes of their own.
    test::CountingCommunityService service(ada.session(), false);
    std::unique_ptr<AllCommunityNotifier> feed = this->feed(std::nullopt, {}, &service);
    for (int i = 0; i < 5; ++i)
        post(bo, QStringLiteral("Public %1").arg(i), std::nullopt);
    ASSERT_EQ(service.pulseAsks, 0) << "the public feed waits for the gateway or a caller";

    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            process.clock().advanceMs(100);
        test::waitForTask(feed->applyEvent(Json{{"action", "created"}, {"post_id", "x"}}));
    }
    process.clock().advanceMs(999);
    EXPECT_EQ(service.pulseAsks, 0);
    process.clock().advanceMs(1);
    EXPECT_EQ(service.pulseAsks, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return feed->state().entries.size() == 5; }));
    process.clock().advanceMs(5000);
    EXPECT_EQ(service.pulseAsks, 1);
}

TEST_F(CommunityFeedTest, AnEngagedEventPatchesTheCountsItCarriesAndTellsCommentChanges)
{
    const CommunityPost shown = post(bo, QStringLiteral("Busy"), acme);
    CommunityService boClient(BackendJsonClient(bo.session().credentials().currentToken));
    test::waitForTask(boClient.addComment(shown.id, QStringLiteral("First"), std::nullopt));
    devbackend::standInSetWalletBalance(process.backend()->store(), bo.account().userId, QStringLiteral("influence"), 9);
    test::waitForTask(boClient.boostPost(shown.id, 2));
    std::unique_ptr<AllCommunityNotifier> feed = this->feed(acme);
    waitLoaded(*feed);

    QStringList commentsChanged;
    QObject context;
    QObject::connect(feed.get(), &AllCommunityNotifier::commentChanges, &context,
                     [&](const QString& postId) { commentsChanged << postId; });
    std::optional<KeyChanges> delivered;
    listenKeys(*feed, &context, kAllFields, [&](const KeyChanges& changes) { delivered = changes; });

    test::waitForTask(feed->applyEvent(Json{{"action", "engaged"}, {"post_id", shown.id.toStdString()}, {"like_count", 7}}));
    std::optional<CommunityPost> patched = feed->state().postById(shown.id);
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->likeCount, 7);
    EXPECT_EQ(patched->commentCount, 1);
    EXPECT_EQ(patched->boostCount, 1);
    EXPECT_TRUE(commentsChanged.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return delivered.has_value(); }));
    EXPECT_FALSE(delivered->everything()) << "a patch names its post";
    EXPECT_EQ(delivered->fieldsOf(shown.id), CommunityFeedChange::counts);

    test::waitForTask(feed->applyEvent(Json{{"action", "engaged"}, {"post_id", shown.id.toStdString()},
                                            {"comment_count", 2.9}, {"comment_id", "c9"}}));
    EXPECT_EQ(feed->state().postById(shown.id)->commentCount, 2);
    EXPECT_EQ(commentsChanged, (QStringList{shown.id}));
    // Without a post id, or for a post not shown, nothing changes.
    const CommunityFeedState before = feed->state();
    test::waitForTask(feed->applyEvent(Json{{"action", "engaged"}, {"like_count", 1}}));
    test::waitForTask(feed->applyEvent(Json{{"action", "engaged"}, {"post_id", "elsewhere"}, {"like_count", 1}}));
    EXPECT_EQ(feed->state(), before);
}

TEST_F(CommunityFeedTest, AFailedRefreshKeepsWhatIsShownAndAFailedFirstLoadShowsTheError)
{
    post(bo, QStringLiteral("Kept"), acme);
    std::unique_ptr<AllCommunityNotifier> feed = this->feed(acme);
    waitLoaded(*feed);
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/pulse"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "Broken"}}));
    EXPECT_FALSE(test::waitForTask(feed->refreshFeed()));
    EXPECT_EQ(titles(feed->state()), (QStringList{QStringLiteral("Kept")}));
    EXPECT_FALSE(feed->state().isLoading);
    EXPECT_TRUE(feed->state().error);
    EXPECT_TRUE(test::waitForTask(feed->refreshFeed()));
    EXPECT_FALSE(feed->state().error);

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/pulse"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "Broken"}}));
    std::unique_ptr<AllCommunityNotifier> empty = this->feed(std::nullopt);
    EXPECT_FALSE(test::waitForTask(empty->refreshFeed()));
    EXPECT_TRUE(empty->state().entries.isEmpty());
    EXPECT_FALSE(empty->state().isLoading);
    EXPECT_TRUE(empty->state().error) << "an empty feed that failed says so";
}

TEST_F(CommunityFeedTest, FurtherPagesAppendOnlyNewEntriesAndStopWithoutACursor)
{
    for (int i = 0; i < 27; ++i)
        post(bo, QStringLiteral("P%1").arg(i), std::nullopt);
    std::unique_ptr<AllCommunityNotifier> feed = this->feed(std::nullopt);
    ASSERT_TRUE(test::waitForTask(feed->refreshFeed()));
    ASSERT_EQ(feed->state().entries.size(), 25);
    ASSERT_TRUE(feed->state().nextCursor);
    // A post made meanwhile shifts the server's pages: its second page repeats one entry.
    post(bo, QStringLiteral("P27"), std::nullopt);
    test::waitForTask(feed->loadMore());
    EXPECT_EQ(feed->state().entries.size(), 27);
    QSet<QString> ids;
    for (const PulseEntry& entry : feed->state().entries)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), 27) << "no entry twice";
    EXPECT_EQ(titles(feed->state()).last(), QStringLiteral("P0"));
    EXPECT_FALSE(feed->state().nextCursor);
    const int asked = service.pulseAsks;
    test::waitForTask(feed->loadMore());
    EXPECT_EQ(service.pulseAsks, asked);
    // Further pages are not cached.
    EXPECT_EQ(test::waitForTask(CommunityCacheHelper::of(ada.session()).getEntries(QStringLiteral("vandry"))).size(), 25);
}

TEST_F(CommunityFeedTest, GroupTopicsFollowTheGroupsAndThePublicFeedHasNone)
{
    std::unique_ptr<AllCommunityNotifier> workspace = this->feed(acme);
    workspace->hearGroups({QStringLiteral("g1"), QStringLiteral("g2")});
    EXPECT_EQ(workspace->heardGroups(), (QSet<QString>{QStringLiteral("g1"), QStringLiteral("g2")}));
    workspace->hearGroups({QStringLiteral("g2"), QStringLiteral("g3")});
    EXPECT_EQ(workspace->heardGroups(), (QSet<QString>{QStringLiteral("g2"), QStringLiteral("g3")}));
    std::unique_ptr<AllCommunityNotifier> vandry = this->feed(std::nullopt);
    vandry->hearGroups({QStringLiteral("g1")});
    EXPECT_TRUE(vandry->heardGroups().isEmpty());
}

TEST_F(CommunityFeedTest, ThePublicFeedRegistersItsDomainOnceAndAReplacementTakesItOver)
{
    SyncRegistry& registry = ada.session().syncRegistry();
    const auto communityDomains = [&registry] {
        int count = 0;
        for (const DomainSync& domain : registry.all())
            count += domain.name == QLatin1String("community") ? 1 : 0;
        return count;
    };
    std::unique_ptr<AllCommunityNotifier> first = this->feed(std::nullopt);
    EXPECT_EQ(communityDomains(), 1);
    std::unique_ptr<AllCommunityNotifier> again = this->feed(std::nullopt);
    EXPECT_EQ(communityDomains(), 1);
    std::unique_ptr<AllCommunityNotifier> workspace = this->feed(acme);
    EXPECT_EQ(communityDomains(), 1) << "a workspace feed registers nothing";
    EXPECT_EQ(CommunityOpenFeeds::of(ada.session()).live().size(), 3);
    first.reset();
    EXPECT_EQ(CommunityOpenFeeds::of(ada.session()).live().size(), 2);
}

TEST_F(CommunityFeedTest, SigningOutEmptiesTheFeed)
{
    post(bo, QStringLiteral("Mine"), acme);
    std::unique_ptr<AllCommunityNotifier> feed = this->feed(acme);
    waitLoaded(*feed);
    feed->signedOut();
    EXPECT_TRUE(feed->state().entries.isEmpty());
    EXPECT_FALSE(feed->state().isLoading);
    feed->setFilter(CommunityFilter{PulseKind::company});
    EXPECT_TRUE(feed->state().entries.isEmpty()) << "nothing of the last page stays to filter";
}

TEST(CommunityWorkspaceProvider, NamesTheWorkspaceFromTheTeamsOrByItsKind)
{
    Team personalTeam;
    personalTeam.id = QStringLiteral("me");
    personalTeam.name = QStringLiteral("Ada's space");
    Team acme;
    acme.id = QStringLiteral("acme");
    acme.name = QStringLiteral("Acme");
    acme.avatarUrl = QStringLiteral("https://acme.png");
    const auto workspace = [](std::optional<QString> active, std::optional<QString> personal,
                              std::optional<QList<Team>> teams) {
        StateContainer root;
        StateContainer scope(root, {activeWorkspaceTeamIdProvider.overrideWithValue(active),
                                    personalTeamIdProvider.overrideWithValue(personal),
                                    myTeamsAsyncProvider.overrideWithValue(teams), communityWorkspaceProvider.inScope()});
        return scope.read(communityWorkspaceProvider).state();
    };
    const QList<Team> teams{personalTeam, acme};
    EXPECT_EQ(workspace(QStringLiteral("me"), QStringLiteral("me"), teams),
              (CommunityWorkspace{std::nullopt, QStringLiteral("Ada's space"), true, QStringLiteral("me")}));
    EXPECT_EQ(workspace(QStringLiteral("me"), QStringLiteral("me"), std::nullopt).name, QStringLiteral("My Space"));
    EXPECT_TRUE(workspace(std::nullopt, std::nullopt, std::nullopt).personal) << "both unknown read as personal";
    EXPECT_EQ(workspace(QStringLiteral("acme"), QStringLiteral("me"), teams),
              (CommunityWorkspace{QStringLiteral("https://acme.png"), QStringLiteral("Acme"), false, QStringLiteral("acme")}));
    EXPECT_EQ(workspace(QStringLiteral("other"), QStringLiteral("me"), teams).name, QStringLiteral("Workspace"));
}

TEST(CommunityOfflineView, KeepsTheFiltersKindInOrder)
{
    const PulseEntry post = *PulseEntry::fromJson(Json{{"post", {{"id", "p"}, {"user_id", "u"}}}});
    const PulseEntry market = *PulseEntry::fromJson(
        Json{{"id", "m"}, {"kind", "market"}, {"update", {{"message_id", "m"}, {"room_id", "r"}}}});
    const QList<PulseEntry> entries{market, post, market};
    EXPECT_EQ(communityOfflineView(entries, {}), entries);
    EXPECT_EQ(communityOfflineView(entries, {PulseKind::company}), QList<PulseEntry>{post});
    EXPECT_EQ(communityOfflineView(entries, {PulseKind::market}), (QList<PulseEntry>{market, market}));
}

} // namespace
} // namespace tolvik
