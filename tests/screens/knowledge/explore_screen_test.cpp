#include "screens/knowledge/explore_screen.h"

#include "dev_backend.h"
#include "http_message.h"
#include "providers/knowledge/content_comments_notifier.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/knowledge/explore_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/act_view_screen.h"
#include "screens/dashboard/currency_dashboard_screen.h"
#include "screens/knowledge/content_comments_sheet.h"
#include "screens/knowledge/content_share_sheet.h"
#include "screens/knowledge/explore_feed_view.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/fakes/fake_clock.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_content_service.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/knowledge/explore_drawer.h"
#include "widgets/knowledge/explore_tab_bar.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/common/keyed_list.h"
#include "widgets/knowledge/book_detail_sheet.h"
#include "widgets/knowledge/in_app_content_viewer.h"
#include "widgets/panels/panel_route.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace tolvik {
namespace {

// The feed screen of a signed-in window over the stand-in's knowledge routes.
class ExploreScreenTest : public ::testing::Test
{
protected:
    ExploreScreenTest()
    {
        process.backend()->store().setMetaJson(QStringLiteral("knowledge:items"), Json::parse(R"([
            {"id": "k1", "title": "Shipping calmly",
             "metadata": {"contentType": "article", "url": "ftp://files.example/k1"}},
            {"id": "k2", "title": "Deep Habits",
             "metadata": {"contentType": "book", "url": "https://archive.org/embed/deephabits00sol"}}])"));
        window.signIn(ada);
        ExploreNavigation navigation;
        navigation.push = [this](const QString& to) { pushed << to; };
        navigation.replace = [this](const QString& to) { replaced << to; };
        navigation.location = [] { return QStringLiteral("/explore"); };
        screen = new ExploreScreen(window.state(), std::move(navigation), &shown.window);
        screen->resize(700, 560);
        screen->show();
    }

    template<typename T>
    T* openContent() const
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&shown.window))
        {
            if (auto* content = dynamic_cast<T*>(route->content()))
                return content;
            if (auto* inside = route->content() ? route->content()->findChild<T*>() : nullptr)
                return inside; // a sheet inside its own snack-bar host
        }
        return nullptr;
    }
    int requestsTo(const QString& path) { return process.backend()->requestsTo(path).size(); }

    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::SnackWindow shown{900, 700};
    ExploreScreen* screen = nullptr;
    QStringList pushed;
    QStringList replaced;
};

TEST_F(ExploreScreenTest, ShowsTheAccountsFeedAndOpensItemsInTheViewerOrTheBookSheet)
{
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->shownItem(QStringLiteral("k2")) != nullptr; }));
    EXPECT_NE(screen->feed()->shownItem(QStringLiteral("k1")), nullptr);

    Q_EMIT screen->feed()->openRequested(*screen->feed()->shownItem(QStringLiteral("k1")));
    InAppContentViewer* viewer = openContent<InAppContentViewer>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->hasError()); // not a web address: no load
    viewer->openInBrowserAndClose();
    EXPECT_TRUE(test::pumpUntil([&] { return openContent<InAppContentViewer>() == nullptr; }));
    EXPECT_EQ(shown.snacks->currentText(), QStringLiteral("Could not open the link."));

    Q_EMIT screen->feed()->openRequested(*screen->feed()->shownItem(QStringLiteral("k2")));
    BookDetailSheet* book = openContent<BookDetailSheet>();
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->facts().free);
}

TEST_F(ExploreScreenTest, CommentsOpenTheItemsOneThreadAndSharesOpenTheShareSheet)
{
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->shownItem(QStringLiteral("k1")) != nullptr; }));
    const QString comments = QStringLiteral("/api/v1/dashboard/knowledge/comments");
    Q_EMIT screen->feed()->commentsRequested(QStringLiteral("k1"), QStringLiteral("articles"));
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(comments) == 1; }));
    ContentCommentsNotifier* first = &window.state().read(contentCommentsProvider(QStringLiteral("k1")));
    ASSERT_TRUE(test::pumpUntil([&] { return !first->state().isLoading; }));
    ASSERT_NE(openContent<ContentCommentsSheet>(), nullptr);
    PanelRoute::openRoutes(&shown.window).last()->dismiss();

    // Opened again: the same holder, its first page read anew.
    Q_EMIT screen->feed()->commentsRequested(QStringLiteral("k1"), QStringLiteral("articles"));
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(comments) == 2; }));
    EXPECT_EQ(&window.state().read(contentCommentsProvider(QStringLiteral("k1"))), first);
    PanelRoute::openRoutes(&shown.window).last()->dismiss();

    Q_EMIT screen->feed()->shareRequested(*screen->feed()->shownItem(QStringLiteral("k1")));
    ContentShareSheet* share = openContent<ContentShareSheet>();
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->optionTitles().contains(QStringLiteral("Copy Link")));
}

TEST_F(ExploreScreenTest, AnotherAccountGetsAFeedOfItsOwn)
{
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->shownItem(QStringLiteral("k1")) != nullptr; }));
    const QPointer<ExploreFeedView> before = screen->feed();
    window.signOut();
    test::TestSignIn bo{process, process.account(QStringLiteral("bo@example.com"))};
    window.signIn(bo);
    ASSERT_TRUE(test::pumpUntil([&] {
        return screen->feed() && screen->feed() != before.data() &&
               screen->feed()->shownItem(QStringLiteral("k1")) != nullptr;
    }));
    EXPECT_TRUE(before.isNull());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// A feed that answers from its pages, counts what it is asked and can hold a page in the air.
class ScriptedExploreFeed final : public KnowledgeFeed
{
public:
    QCoro::Task<PaginatedResult> fetchByType(KnowledgeContentType type, int page) override
    {
        fetches.append({type, page});
        if (failing)
            throw std::runtime_error("the feed is down");
        if (holdNext) {
            holdNext = false;
            held = Completer<PaginatedResult>();
            co_return co_await held->task();
        }
        if (type == KnowledgeContentType::saved)
            co_return PaginatedResult{};
        co_return pageOf(type, page);
    }
    QCoro::Task<KnowledgeSearchResults> searchByQuery(QString query) override
    {
        searches.append(query);
        KnowledgeSearchResults results = found;
        co_return results;
    }
    QCoro::Task<QHash<QString, QString>> getSmartQueries() override { co_return QHash<QString, QString>{}; }
    void clearCache() override {}

    static PaginatedResult pageOf(KnowledgeContentType type, int page, int count = 20)
    {
        PaginatedResult result;
        for (int i = 0; i < count; ++i)
            result.results.append(item(knowledgeTypeName(type) + QStringLiteral("-p%1-%2").arg(page).arg(i)));
        result.hasMore = true;
        return result;
    }
    static KnowledgeItem item(const QString& id)
    {
        KnowledgeItem out;
        out.id = id;
        out.type = KnowledgeContentType::articles;
        out.title = QStringLiteral("Item ") + id;
        return out;
    }

    QList<QPair<KnowledgeContentType, int>> fetches;
    QStringList searches;
    KnowledgeSearchResults found;
    bool failing = false;
    bool holdNext = false;
    std::optional<Completer<PaginatedResult>> held;
};

class QuietReactions final : public KnowledgeReactions
{
public:
    QCoro::Task<ContentEngagementBatch> getEngagement(QStringList) override { co_return ContentEngagementBatch{}; }
    QCoro::Task<void> setInteraction(bool, QString, QString, QString, std::optional<Json>) override { co_return; }
};

// The screen over a scripted feed in a signed-in window, on the fake clock.
class ExploreScreenScriptedTest : public ::testing::Test
{
protected:
    ExploreScreenScriptedTest() { window.signIn(ada); }

    void make(int width, bool gamification = false)
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(knowledgeProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<ExploreNotifier>(feed, reactions, process.clock()); }));
        overrides.push_back(isGamificationAvailableProvider.overrideWithValue(gamification));
        scope = std::make_unique<StateContainer>(window.state(), std::move(overrides));
        ExploreNavigation navigation;
        navigation.push = [this](const QString& to) { pushed << to; };
        navigation.replace = [this](const QString& to) { replaced << to; };
        navigation.location = [] { return QStringLiteral("/more-apps/github"); };
        shown.window.resize(width, 600);
        screen = new ExploreScreen(*scope, std::move(navigation), &shown.window);
        screen->resize(width, 600);
        shown.window.show();
        screen->show();
        QCoreApplication::processEvents();
    }
    ExploreNotifier& explore() { return scope->read(knowledgeProvider); }
    void resizeWindow(int width)
    {
        shown.window.resize(width, 600);
        screen->resize(width, 600);
        QCoreApplication::processEvents();
    }
    void type(const QString& text) { QTest::keyClicks(screen->searchField()->editor(), text); }
    void erase(int count)
    {
        for (int i = 0; i < count; ++i)
            QTest::keyClick(screen->searchField()->editor(), Qt::Key_Backspace);
    }
    int fetchesOf(int page) const
    {
        int n = 0;
        for (const auto& [type, asked] : feed.fetches)
            n += asked == page ? 1 : 0;
        return n;
    }

    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada Park"))};
    test::SnackWindow shown{900, 600};
    ScriptedExploreFeed feed;
    QuietReactions reactions;
    std::unique_ptr<StateContainer> scope;
    ExploreScreen* screen = nullptr;
    QStringList pushed;
    QStringList replaced;
};

TEST_F(ExploreScreenScriptedTest, SearchWaitsForQuietAndErasingWithinItSendsNothing)
{
    make(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::list; }));

    type(QStringLiteral("hab"));
    process.clock().advanceMs(300);
    erase(3);
    process.clock().advanceMs(1000);
    EXPECT_TRUE(feed.searches.isEmpty()) << "typed and erased within 500 ms";
    EXPECT_FALSE(explore().state().hasSearch());
    EXPECT_TRUE(screen->feed()->tabBar()->isVisibleTo(screen)) << "the tabs stay";

    type(QStringLiteral("habits"));
    process.clock().advanceMs(499);
    EXPECT_TRUE(feed.searches.isEmpty());
    process.clock().advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !explore().state().isSearching && explore().state().hasSearch(); }));
    EXPECT_EQ(feed.searches, QStringList{QStringLiteral("habits")});
    EXPECT_EQ(screen->feed()->body(), ExploreFeedView::Body::noResults);
    EXPECT_EQ(screen->feed()->statusText(), QStringLiteral("No results found"));
    EXPECT_FALSE(screen->feed()->tabBar()->isVisibleTo(screen)) << "results fill the page";

    // Erasing clears the results at once, with no timer.
    erase(6);
    EXPECT_FALSE(explore().state().hasSearch());
    EXPECT_EQ(screen->feed()->body(), ExploreFeedView::Body::list);
}

TEST_F(ExploreScreenScriptedTest, SearchResultsShowOnlyKindsThatFoundSomethingUnderTheirHeadings)
{
    feed.found = {{KnowledgeContentType::articles, {ScriptedExploreFeed::item(QStringLiteral("a1"))}},
                  {KnowledgeContentType::books, {}},
                  {KnowledgeContentType::quotes, {ScriptedExploreFeed::item(QStringLiteral("q1"))}}};
    make(1000);
    type(QStringLiteral("ship"));
    process.clock().advanceMs(500);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::list && explore().state().hasSearch(); }));
    KeyedList* list = screen->feed()->list();
    QStringList keys;
    for (int i = 0; i < list->count(); ++i)
        keys << list->keyAt(i);
    const QString heading = QString::fromLatin1(ExploreFeedView::kHeadingPrefix);
    EXPECT_EQ(keys, (QStringList{heading + QStringLiteral("articles"), QStringLiteral("a1"), heading + QStringLiteral("quotes"),
                                 QStringLiteral("q1"), QString::fromLatin1(ExploreFeedView::kFooterKey)}));
}

TEST_F(ExploreScreenScriptedTest, TheMenuButtonAndTheCalendarColumnFollowTheWindowWidth)
{
    make(1000);
    const struct
    {
        int width;
        bool menu;
        bool calendar;
    } widths[] = {{767, true, false}, {768, false, false}, {899, false, false}, {900, false, true}, {1200, false, true}};
    for (const auto& w : widths) {
        resizeWindow(w.width);
        EXPECT_EQ(screen->menuButton() != nullptr, w.menu) << w.width;
        EXPECT_EQ(screen->calendarShown(), w.calendar) << w.width;
    }
}

TEST_F(ExploreScreenScriptedTest, TheDrawerLeadsToTheProfileConnectorsAndSettings)
{
    make(700);
    ASSERT_NE(screen->menuButton(), nullptr);
    EXPECT_EQ(screen->menuButton()->toolTip().isEmpty() ? QStringLiteral("Menu") : screen->menuButton()->toolTip(),
              QStringLiteral("Menu"));
    screen->menuButton()->activate();
    ExploreDrawer* drawer = screen->drawer();
    ASSERT_NE(drawer, nullptr);
    // This window's sign-in holds no profile: the header says "User" and shows no e-mail.
    ASSERT_FALSE(window.state().read(authProvider).state().user.has_value());
    EXPECT_EQ(drawer->shownName(), QStringLiteral("User"));
    EXPECT_EQ(drawer->findChild<QWidget*>(QStringLiteral("exploreDrawerEmail")), nullptr);
    EXPECT_TRUE(drawer->isHighlighted(QStringLiteral("/more-apps"))) << "the location begins with its path";
    EXPECT_FALSE(drawer->isHighlighted(QStringLiteral("/settings")));
    EXPECT_NEAR(screen->drawerRoute()->contentPlacement().width(), 700 * ExploreScreen::kDrawerWidthShare, 1);

    drawer->header()->activate();
    EXPECT_EQ(pushed, QStringList{QStringLiteral("/profile")});
    EXPECT_TRUE(test::pumpUntil([&] { return screen->drawer() == nullptr; }));

    screen->menuButton()->activate();
    screen->drawer()->entryButton(QStringLiteral("/more-apps"))->activate();
    EXPECT_EQ(replaced, QStringList{QStringLiteral("/more-apps")});
    EXPECT_TRUE(test::pumpUntil([&] { return screen->drawer() == nullptr; }));

    screen->menuButton()->activate();
    ASSERT_NE(screen->drawer(), nullptr);
    QTest::keyClick(screen->drawerRoute(), Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return screen->drawer() == nullptr; }));
    EXPECT_EQ(replaced.size(), 1) << "Escape goes nowhere";
}

TEST_F(ExploreScreenScriptedTest, SubFeaturesShowTheirPagesOnlyWhenTheFeaturesAllow)
{
    make(1000, false);
    NavigationNotifier& navigation = window.state().read(navigationProvider);
    navigation.setActiveSubFeature(QStringLiteral("currency"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->view(), ExploreScreen::View::feed) << "no currency features: the feed";
    EXPECT_EQ(screen->title(), QStringLiteral("Explore"));
    navigation.setActiveSubFeature(QStringLiteral("act"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->view(), ExploreScreen::View::review);
    EXPECT_EQ(screen->title(), QStringLiteral("Review"));
    EXPECT_NE(qobject_cast<ActViewScreen*>(screen->currentPage()), nullptr);
    navigation.setActiveSubFeature(QStringLiteral("explore"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->currentPage()->findChild<ExploreFeedView*>(), screen->feed());

    delete screen;
    make(1000, true);
    navigation.setActiveSubFeature(QStringLiteral("currency"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->view(), ExploreScreen::View::currency);
    EXPECT_EQ(screen->title(), QStringLiteral("Currency"));
    EXPECT_NE(qobject_cast<CurrencyDashboardScreen*>(screen->currentPage()), nullptr);
}

TEST_F(ExploreScreenScriptedTest, ScrollingTheEndAgainWhileAPageLoadsStartsOneLoad)
{
    make(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::list; }));
    EXPECT_EQ(fetchesOf(1), 1);
    QScrollBar* bar = screen->feed()->list()->verticalScrollBar();
    ASSERT_TRUE(test::pumpUntil([&] { return bar->maximum() > ExploreFeedView::kLoadMoreWithin; }));

    feed.holdNext = true;
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::pumpUntil([&] { return fetchesOf(2) == 1; }));
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(fetchesOf(2), 1) << "the page in the air is the only load";
    EXPECT_NE(screen->feed()->list()->rowForKey(QString::fromLatin1(ExploreFeedView::kFooterKey))
                  ->findChild<AppSpinner*>()->isHidden(),
              true)
        << "the next page's spinner shows";

    feed.held->complete(ScriptedExploreFeed::pageOf(KnowledgeContentType::all, 2));
    ASSERT_TRUE(test::pumpUntil([&] { return explore().state().tab(KnowledgeContentType::all)->items.size() == 40; }));
    EXPECT_EQ(fetchesOf(2), 1);
}

TEST_F(ExploreScreenScriptedTest, AFailedTabOffersTryAgainWhichReloadsTheActiveTab)
{
    feed.failing = true;
    make(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::error; }));
    EXPECT_EQ(screen->feed()->statusText(), QStringLiteral("Failed to load All"));
    ASSERT_NE(screen->feed()->tryAgainButton(), nullptr);

    feed.failing = false;
    screen->feed()->tryAgainButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::list; }));
    EXPECT_EQ(feed.fetches.last().first, KnowledgeContentType::all);

    // A tab chosen in the bar is the one a refresh reloads.
    screen->feed()->tabBar()->tabButton(KnowledgeContentType::books)->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->shownItem(QStringLiteral("books-p1-0")) != nullptr; }));
    const qsizetype before = feed.fetches.size();
    spawn(explore().refreshActiveTab(), "refreshing in a test");
    ASSERT_TRUE(test::pumpUntil([&] { return feed.fetches.size() > before; }));
    EXPECT_EQ(feed.fetches.last().first, KnowledgeContentType::books);
}

TEST_F(ExploreScreenScriptedTest, AnEmptyTabSaysSo)
{
    make(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::list; }));
    screen->feed()->tabBar()->tabButton(KnowledgeContentType::saved)->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->body() == ExploreFeedView::Body::empty; }));
    EXPECT_EQ(screen->feed()->statusText(), QStringLiteral("No content yet"));
}

} // namespace
} // namespace tolvik
