#include "screens/knowledge/explore_feed_screen.h"

#include "dev_backend.h"
#include "http_message.h"
#include "providers/knowledge/content_comments_notifier.h"
#include "providers/state/state_container.h"
#include "screens/knowledge/content_comments_sheet.h"
#include "screens/knowledge/content_share_sheet.h"
#include "screens/knowledge/explore_feed_view.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/knowledge/book_detail_sheet.h"
#include "widgets/knowledge/in_app_content_viewer.h"
#include "widgets/panels/panel_route.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

// The feed screen of a signed-in window over the stand-in's knowledge routes.
class ExploreFeedScreenTest : public ::testing::Test
{
protected:
    ExploreFeedScreenTest()
    {
        process.backend()->store().setMetaJson(QStringLiteral("knowledge:items"), Json::parse(R"([
            {"id": "k1", "title": "Shipping calmly",
             "metadata": {"contentType": "article", "url": "ftp://files.example/k1"}},
            {"id": "k2", "title": "Deep Habits",
             "metadata": {"contentType": "book", "url": "https://archive.org/embed/deephabits00sol"}}])"));
        window.signIn(ada);
        screen = new ExploreFeedScreen(window.state(), &shown.window);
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
    ExploreFeedScreen* screen = nullptr;
};

TEST_F(ExploreFeedScreenTest, ShowsTheAccountsFeedAndOpensItemsInTheViewerOrTheBookSheet)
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

TEST_F(ExploreFeedScreenTest, CommentsOpenTheItemsOneThreadAndSharesOpenTheShareSheet)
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

TEST_F(ExploreFeedScreenTest, AnotherAccountGetsAFeedOfItsOwn)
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
