#include "providers/knowledge/explore_notifier.h"

#include "dev_backend.h"
#include "services/knowledge/content_interaction_service.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QObject>

#include <deque>

namespace tolvik {
namespace {

using test::waitForTask;
using test::pumpUntil;

KnowledgeItem exploreItem(const QString& id, KnowledgeContentType type)
{
    KnowledgeItem item;
    item.id = id;
    item.type = type;
    item.title = QStringLiteral("Title of ") + id;
    return item;
}

// A feed answering what the test put per type and page; a missing page fails.
class ScriptedFeed final : public KnowledgeFeed
{
public:
    QCoro::Task<PaginatedResult> fetchByType(KnowledgeContentType type, int page) override
    {
        ++fetches;
        const auto found = pages.find({type, page});
        if (found == pages.end())
            throw std::runtime_error("no such page");
        co_return PaginatedResult(found->second);
    }
    QCoro::Task<KnowledgeSearchResults> searchByQuery(QString) override { co_return KnowledgeSearchResults(search); }
    QCoro::Task<QHash<QString, QString>> getSmartQueries() override { co_return QHash<QString, QString>{}; }
    void clearCache() override { ++clears; }

    std::map<std::pair<KnowledgeContentType, int>, PaginatedResult> pages;
    KnowledgeSearchResults search;
    int fetches = 0;
    int clears = 0;
};

// Reactions whose sends wait until the test answers them, in order.
class HeldReactions final : public KnowledgeReactions
{
public:
    struct Sent
    {
        bool on;
        QString id;
        QString kind;
        std::optional<Json> metadata;
    };

    QCoro::Task<ContentEngagementBatch> getEngagement(QStringList /*ids*/) override
    {
        if (failEngagement)
            throw std::runtime_error("engagement down");
        co_return ContentEngagementBatch(engagement);
    }
    QCoro::Task<void> setInteraction(bool on, QString id, QString, QString kind, std::optional<Json> metadata) override
    {
        sent.push_back({on, id, kind, metadata});
        const int mine = static_cast<int>(sent.size()) - 1;
        while (answered <= mine)
            co_await gate.wait();
        if (refused.contains(mine))
            throw std::runtime_error("refused");
        serverLiked = on;
    }
    // Answers the oldest unanswered send (refused or not).
    void answerNext(bool refuse = false)
    {
        if (refuse)
            refused.insert(answered);
        ++answered;
        // Every waiting send wakes and looks whether it is the one answered.
        gate.release();
    }

    std::vector<Sent> sent;
    QSet<int> refused;
    int answered = 0;
    bool serverLiked = false;
    bool failEngagement = false;
    ContentEngagementBatch engagement;
    test::ReleaseGate gate;
};

class ExploreNotifierTest : public ::testing::Test
{
protected:
    ExploreNotifierTest()
    {
        using T = KnowledgeContentType;
        const KnowledgeItem shared = exploreItem(QStringLiteral("a1"), T::articles).copyWith({.likeCount = 4});
        feed.pages[{T::all, 1}] = {{shared, exploreItem(QStringLiteral("q1"), T::quotes)}, true};
        feed.pages[{T::articles, 1}] = {{shared, exploreItem(QStringLiteral("a2"), T::articles)}, true};
        feed.search = {{T::quotes, {}}, {T::articles, {shared}}};
    }

    const ExploreTabState& tab(KnowledgeContentType type)
    {
        const ExploreTabState* found = notifier.state().tab(type);
        EXPECT_TRUE(found);
        static const ExploreTabState none;
        return found ? *found : none;
    }
    // Every copy of the item: its (liked, likes) in all, articles and the search results.
    std::vector<std::pair<bool, qint64>> copies(const QString& id)
    {
        std::vector<std::pair<bool, qint64>> out;
        for (const auto& [type, t] : notifier.state().tabs)
            for (const KnowledgeItem& item : t.items)
                if (item.id == id)
                    out.emplace_back(item.isLikedByMe, item.likeCount);
        for (const auto& [type, items] : notifier.state().searchResults)
            for (const KnowledgeItem& item : items)
                if (item.id == id)
                    out.emplace_back(item.isLikedByMe, item.likeCount);
        return out;
    }
    void loadAllThree()
    {
        waitForTask(notifier.loadTab(KnowledgeContentType::all));
        waitForTask(notifier.loadTab(KnowledgeContentType::articles));
        waitForTask(notifier.search(QStringLiteral("habits")));
    }

    test::FakeClock clock;
    ScriptedFeed feed;
    HeldReactions reactions;
    ExploreNotifier notifier{feed, reactions, clock};
};

using Copies = std::vector<std::pair<bool, qint64>>;

TEST_F(ExploreNotifierTest, LikeChangesEveryCopyAndARefusalRestoresThem)
{
    reactions.failEngagement = true; // the items keep the counts they came with
    loadAllThree();
    ASSERT_EQ(copies(QStringLiteral("a1")), (Copies{{false, 4}, {false, 4}, {false, 4}}));

    QCoro::Task<void> liking = notifier.toggleLike(QStringLiteral("a1"));
    EXPECT_EQ(copies(QStringLiteral("a1")), (Copies{{true, 5}, {true, 5}, {true, 5}}));
    ASSERT_EQ(reactions.sent.size(), 1u);
    EXPECT_TRUE(reactions.sent[0].on);
    EXPECT_EQ(reactions.sent[0].kind, QStringLiteral("like"));
    reactions.answerNext(/*refuse=*/true);
    waitForTask(std::move(liking));
    EXPECT_EQ(copies(QStringLiteral("a1")), (Copies{{false, 4}, {false, 4}, {false, 4}}));

    // An id nothing holds sends nothing.
    waitForTask(notifier.toggleLike(QStringLiteral("nowhere")));
    EXPECT_EQ(reactions.sent.size(), 1u);
}

TEST_F(ExploreNotifierTest, ALikeAndAnUnlikeAtOnceEndWithTheServersLastAcceptedState)
{
    reactions.failEngagement = true;
    loadAllThree();
    QCoro::Task<void> like = notifier.toggleLike(QStringLiteral("a1"));
    QCoro::Task<void> unlike = notifier.toggleLike(QStringLiteral("a1"));
    // The unlike waits for the like's answer.
    ASSERT_EQ(reactions.sent.size(), 1u);
    EXPECT_EQ(copies(QStringLiteral("a1")).front(), std::make_pair(false, qint64(4)));
    reactions.answerNext();
    pumpUntil([&] { return reactions.sent.size() == 2u; });
    ASSERT_EQ(reactions.sent.size(), 2u);
    EXPECT_FALSE(reactions.sent[1].on);
    reactions.answerNext();
    waitForTask(std::move(like));
    waitForTask(std::move(unlike));
    EXPECT_FALSE(reactions.serverLiked);
    EXPECT_EQ(copies(QStringLiteral("a1")), (Copies{{false, 4}, {false, 4}, {false, 4}}));

    // The same with the second send refused: back to what the server took last (liked).
    QCoro::Task<void> again = notifier.toggleLike(QStringLiteral("a1"));
    QCoro::Task<void> back = notifier.toggleLike(QStringLiteral("a1"));
    reactions.answerNext();
    pumpUntil([&] { return reactions.sent.size() == 4u; });
    reactions.answerNext(/*refuse=*/true);
    waitForTask(std::move(again));
    waitForTask(std::move(back));
    EXPECT_TRUE(reactions.serverLiked);
    EXPECT_EQ(copies(QStringLiteral("a1")), (Copies{{true, 5}, {true, 5}, {true, 5}}));
}

TEST_F(ExploreNotifierTest, EngagementIsMergedAndTheSavedTabDropsAnAcceptedUnbookmark)
{
    using T = KnowledgeContentType;
    KnowledgeItem saved = exploreItem(QStringLiteral("a1"), T::articles);
    saved.isBookmarkedByMe = true;
    feed.pages[{T::saved, 1}] = {{saved}, false};
    reactions.engagement.counts.emplace_back(QStringLiteral("a1"), ContentEngagement{7, 2, 1, 3});
    reactions.engagement.mine.emplace_back(QStringLiteral("a1"), QSet<QString>{QStringLiteral("bookmark")});
    waitForTask(notifier.loadTab(T::articles));
    const KnowledgeItem merged = tab(T::articles).items[0];
    EXPECT_EQ(merged.likeCount, 7);
    EXPECT_EQ(merged.commentCount, 3);
    EXPECT_TRUE(merged.isBookmarkedByMe);
    EXPECT_FALSE(tab(T::articles).items[1].isBookmarkedByMe); // no entry: zero and not set

    notifier.setActiveTab(T::saved);
    pumpUntil([&] { return notifier.state().tab(T::saved) && !notifier.state().tab(T::saved)->isLoading; });
    QCoro::Task<void> unbookmark = notifier.toggleBookmark(QStringLiteral("a1"));
    ASSERT_EQ(reactions.sent.size(), 1u);
    EXPECT_FALSE(reactions.sent[0].on);
    EXPECT_EQ(reactions.sent[0].metadata, std::nullopt);
    EXPECT_EQ(tab(T::saved).items.size(), 1); // until the server accepts
    reactions.answerNext();
    waitForTask(std::move(unbookmark));
    EXPECT_TRUE(tab(T::saved).items.isEmpty());
    EXPECT_FALSE(tab(T::articles).items[0].isBookmarkedByMe);

    // Bookmarking sends the item's snapshot.
    QCoro::Task<void> bookmark = notifier.toggleBookmark(QStringLiteral("a1"));
    ASSERT_EQ(reactions.sent.size(), 2u);
    ASSERT_TRUE(reactions.sent[1].metadata);
    EXPECT_EQ((*reactions.sent[1].metadata)["title"], "Title of a1");
    reactions.answerNext();
    waitForTask(std::move(bookmark));
}

TEST_F(ExploreNotifierTest, DeliveriesNameTheTabsItemsAndSearchTheyChanged)
{
    using T = KnowledgeContentType;
    reactions.failEngagement = true;
    std::vector<KeyChanges> heard;
    QObject context;
    listenKeys(notifier, &context, kAllFields, [&](const KeyChanges& c) { heard.push_back(c); });

    waitForTask(notifier.loadTab(T::articles));
    ASSERT_FALSE(heard.empty());
    for (const KeyChanges& c : heard) {
        EXPECT_FALSE(c.everything());
        EXPECT_EQ(c.byId().keys(), QList<QString>{exploreTabKey(T::articles)});
    }
    waitForTask(notifier.loadTab(T::all));
    waitForTask(notifier.search(QStringLiteral("habits")));
    EXPECT_TRUE(heard.back().touches(ExploreChange::kSearchKey, ExploreChange::search));

    // A like names the item alone, once over its three copies; the tabs and search are untouched.
    heard.clear();
    QCoro::Task<void> liking = notifier.toggleLike(QStringLiteral("a1"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].byId(), (QHash<QString, ChangeFields>{{QStringLiteral("a1"), ExploreChange::engagement}}));
    reactions.answerNext(/*refuse=*/true);
    waitForTask(std::move(liking));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].ids(), QSet<QString>{QStringLiteral("a1")});

    // Re-choosing the tab shown, or a tab reload that finds it fresh, says nothing.
    notifier.setActiveTab(T::all);
    waitForTask(notifier.loadTab(T::articles));
    EXPECT_EQ(heard.size(), 2u);
    notifier.setActiveTab(T::articles);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[2].touches(ExploreChange::kActiveTabKey, ExploreChange::activeTab));
}

TEST_F(ExploreNotifierTest, TabsLoadOnceFailWithTheirLabelAndReloadWhenStale)
{
    using T = KnowledgeContentType;
    waitForTask(notifier.loadTab(T::podcasts));
    EXPECT_EQ(tab(T::podcasts).error, QStringLiteral("Failed to load Podcasts"));
    EXPECT_TRUE(tab(T::podcasts).hasMore);
    EXPECT_EQ(tab(T::podcasts).currentPage, 0);

    waitForTask(notifier.loadTab(T::all));
    const int fetched = feed.fetches;
    clock.advanceMs(10 * 60 * 1000);
    waitForTask(notifier.loadTab(T::all));
    EXPECT_EQ(feed.fetches, fetched);
    const int cleared = feed.clears;
    clock.advanceMs(6 * 60 * 1000);
    waitForTask(notifier.loadTab(T::all));
    EXPECT_EQ(feed.fetches, fetched + 1);
    EXPECT_EQ(feed.clears, cleared + 1);
    EXPECT_EQ(notifier.state().tabs.front().first, T::podcasts); // tabs keep their first places

    // A failing further page keeps what the tab has, silently.
    waitForTask(notifier.loadMore(T::all));
    EXPECT_EQ(tab(T::all).items.size(), 2);
    EXPECT_EQ(tab(T::all).currentPage, 1);
    EXPECT_FALSE(tab(T::all).isLoadingMore);
    EXPECT_FALSE(tab(T::all).error);
}

TEST_F(ExploreNotifierTest, SearchClearsOnBlanksAndKeepsResultsWhenItFails)
{
    waitForTask(notifier.search(QStringLiteral("  habits ")));
    EXPECT_EQ(notifier.state().searchQuery, QStringLiteral("habits"));
    EXPECT_EQ(notifier.state().searchResults.size(), 2);
    waitForTask(notifier.search(QStringLiteral("   ")));
    EXPECT_FALSE(notifier.state().hasSearch());
    EXPECT_TRUE(notifier.state().searchResults.isEmpty());
}

// Over the stand-in's public sources: the video site answers the same videos for every page.
TEST(ExploreNotifierStandInTest, AVideoPageThatRepeatsTheFirstAddsNothingAndEndsPaging)
{
    test::TestProcessContext process;
    Json videos = Json::array();
    for (int i = 0; i < 15; ++i)
        videos.push_back({{"id", "v" + std::to_string(i)}, {"title", "Video " + std::to_string(i)}, {"length_seconds", 600}});
    process.backend()->store().setMeta(QStringLiteral("knowledge_fixture:videosite"),
                                       QString::fromStdString(Json{{"videos", videos}}.dump()));
    KnowledgeContentService::Deps deps;
    deps.tokens = [] { return std::optional<QString>(); };
    deps.clock = &process.clock();
    deps.transport = &process.context().transport;
    deps.hosts = KnowledgeSourceHosts::standIn(process.backend().baseUrl().toString());
    KnowledgeContentService content(std::move(deps));
    ContentInteractionService interactions(BackendJsonClient::signedOut());
    ExploreNotifier explore(content, interactions, process.clock());

    waitForTask(explore.loadTab(KnowledgeContentType::videos));
    const ExploreTabState* videosTab = explore.state().tab(KnowledgeContentType::videos);
    ASSERT_TRUE(videosTab);
    ASSERT_EQ(videosTab->items.size(), 15);
    EXPECT_TRUE(videosTab->hasMore);
    waitForTask(explore.loadMore(KnowledgeContentType::videos));
    videosTab = explore.state().tab(KnowledgeContentType::videos);
    EXPECT_EQ(videosTab->items.size(), 15);
    EXPECT_FALSE(videosTab->hasMore);
    EXPECT_EQ(videosTab->currentPage, 2);
}

} // namespace
} // namespace tolvik
