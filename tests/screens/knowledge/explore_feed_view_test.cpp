#include "screens/knowledge/explore_feed_view.h"

#include "providers/knowledge/explore_notifier.h"
#include "services/knowledge/content_interaction_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/common/keyed_list.h"
#include "widgets/knowledge/content_engagement_bar.h"
#include "widgets/knowledge/explore_feed_card.h"
#include "widgets/knowledge/explore_tab_bar.h"
#include "widgets/ui/controls/pressable.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace tolvik {
namespace {

using test::waitForTask;

KnowledgeItem feedItem(const QString& id, KnowledgeContentType type)
{
    KnowledgeItem item;
    item.id = id;
    item.type = type;
    item.title = QStringLiteral("Title of ") + id;
    item.url = QStringLiteral("https://example.org/") + id;
    return item;
}

class TabFeed final : public KnowledgeFeed
{
public:
    QCoro::Task<PaginatedResult> fetchByType(KnowledgeContentType type, int) override
    {
        const auto found = pages.find(type);
        if (found == pages.end())
            throw std::runtime_error("no such tab");
        co_return PaginatedResult(found->second);
    }
    QCoro::Task<KnowledgeSearchResults> searchByQuery(QString) override { co_return KnowledgeSearchResults(search); }
    QCoro::Task<QHash<QString, QString>> getSmartQueries() override { co_return QHash<QString, QString>{}; }
    void clearCache() override {}

    std::map<KnowledgeContentType, PaginatedResult> pages;
    KnowledgeSearchResults search;
};

class CountingReactions final : public KnowledgeReactions
{
public:
    QCoro::Task<ContentEngagementBatch> getEngagement(QStringList) override { co_return ContentEngagementBatch{}; }
    QCoro::Task<void> setInteraction(bool on, QString id, QString, QString kind, std::optional<Json>) override
    {
        sent.append(QStringLiteral("%1 %2 %3").arg(on ? "set" : "clear", kind, id));
        co_return;
    }
    QStringList sent;
};

class ExploreFeedViewTest : public ::testing::Test
{
protected:
    ExploreFeedViewTest()
    {
        using T = KnowledgeContentType;
        feed.pages[T::all] = {{feedItem(QStringLiteral("a1"), T::articles), feedItem(QStringLiteral("q1"), T::quotes),
                               feedItem(QStringLiteral("p1"), T::papers)},
                              true};
        feed.pages[T::articles] = {{feedItem(QStringLiteral("a1"), T::articles), feedItem(QStringLiteral("a2"), T::articles)},
                                   false};
        view.resize(560, 2400);
        view.show();
        waitForTask(explore.loadTab(T::all));
        QApplication::processEvents();
    }

    // The items' keys, without the headings and the footer.
    QStringList keys() const
    {
        QStringList out;
        for (const QString& key : allKeys())
            if (!key.startsWith(QLatin1String("explore:")))
                out.append(key);
        return out;
    }
    QStringList allKeys() const
    {
        QStringList out;
        for (int i = 0; i < view.list()->count(); ++i)
            out.append(view.list()->keyAt(i));
        return out;
    }
    ExploreFeedCard* card(const QString& id) const
    {
        QWidget* row = view.list()->rowForKey(id);
        return row ? row->findChild<ExploreFeedCard*>() : nullptr;
    }

    test::FakeClock clock;
    TabFeed feed;
    CountingReactions reactions;
    ExploreNotifier explore{feed, reactions, clock};
    ExploreFeedView view{explore, clock};
};

TEST_F(ExploreFeedViewTest, ALikeRebindsOnlyItsCardAndKeepsTheCardWidget)
{
    ASSERT_EQ(keys(), (QStringList{"a1", "q1", "p1"}));
    ExploreFeedCard* liked = card(QStringLiteral("a1"));
    ASSERT_TRUE(liked);
    const int binds = view.cardBinds();
    const int builds = view.cardBuilds();

    // The like goes through the card's own bar.
    auto* press = liked->engagementBar()->like()->findChild<Pressable*>();
    ASSERT_TRUE(press);
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    QApplication::processEvents();

    EXPECT_EQ(reactions.sent, QStringList{"set like a1"});
    EXPECT_EQ(view.cardBinds(), binds + 1);
    EXPECT_EQ(view.cardBuilds(), builds);
    EXPECT_EQ(card(QStringLiteral("a1")), liked);
    EXPECT_TRUE(liked->engagementBar()->like()->isOn());
    EXPECT_EQ(liked->engagementBar()->like()->countText(), QStringLiteral("1"));
    EXPECT_FALSE(card(QStringLiteral("q1"))->engagementBar()->like()->isOn());
}

TEST_F(ExploreFeedViewTest, PickingATabShowsItsItemsAndCardsTellOpensCommentsAndShares)
{
    using T = KnowledgeContentType;
    Pressable* articles = view.tabBar()->tabButton(T::articles);
    ASSERT_TRUE(articles);
    QTest::mouseClick(articles, Qt::LeftButton, {}, articles->rect().center());
    test::pumpUntil([&] { return keys().size() == 2; });
    EXPECT_EQ(explore.state().activeTab, T::articles);
    EXPECT_EQ(keys(), (QStringList{"a1", "a2"}));

    QSignalSpy opens(&view, &ExploreFeedView::openRequested);
    QSignalSpy comments(&view, &ExploreFeedView::commentsRequested);
    QSignalSpy shares(&view, &ExploreFeedView::shareRequested);
    ExploreFeedCard* second = card(QStringLiteral("a2"));
    ASSERT_TRUE(second);
    second->tapCard();
    Q_EMIT second->engagementBar()->commentTapped();
    Q_EMIT second->engagementBar()->shareTapped();
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens[0][0].value<KnowledgeItem>().id, QStringLiteral("a2"));
    ASSERT_EQ(comments.count(), 1);
    EXPECT_EQ(comments[0][0].toString(), QStringLiteral("a2"));
    EXPECT_EQ(comments[0][1].toString(), knowledgeTypeName(T::articles));
    EXPECT_EQ(shares.count(), 1);
}

TEST_F(ExploreFeedViewTest, ASearchShowsItsResultsOnceEachAndClearingItReturnsToTheTab)
{
    using T = KnowledgeContentType;
    feed.search = {{T::quotes, {feedItem(QStringLiteral("q9"), T::quotes)}},
                   {T::articles, {feedItem(QStringLiteral("a1"), T::articles), feedItem(QStringLiteral("q9"), T::quotes)}}};
    waitForTask(explore.search(QStringLiteral("habits")));
    EXPECT_EQ(keys(), (QStringList{"q9", "a1"}));
    EXPECT_EQ(allKeys(), (QStringList{"explore:heading:quotes", "q9", "explore:heading:articles", "a1", "explore:footer"}))
        << "each kind under its heading, the item found twice once";
    waitForTask(explore.search(QStringLiteral("  ")));
    EXPECT_EQ(keys(), (QStringList{"a1", "q1", "p1"}));
}

} // namespace
} // namespace tolvik
