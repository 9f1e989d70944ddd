#include "providers/connectors/library_import_calls.h"

#include "services/backend/backend_api_exception.h"
#include "services/documents/library_imports_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

void libraryImportCallsRoute(ChatInboxRouter& router, const char* sourceType, int done)
{
    router.route(QStringLiteral("import.progress"), QStringLiteral("imports"),
                 Json{{"source_type", sourceType}, {"done", done}}, QStringLiteral("u-1"));
    test::drainEvents();
}

// A card hears its own source's progress (or every source's without one), only while it lives
// and until it stops listening.
TEST(ImportProgressFeed, DeliversTheSourcesEventsWhileTheCardListens)
{
    ChatInboxRouter router;
    const ImportProgressFeed feed = importProgressFeedOf(router);
    auto notionCard = std::make_unique<QObject>();
    QObject anyCard;
    QList<int> notion;
    QList<int> any;
    const std::function<void()> stopNotion =
        feed(notionCard.get(), QStringLiteral("notion"))([&notion](Json data) { notion << data["done"].get<int>(); });
    const std::function<void()> stopAny =
        feed(&anyCard, std::nullopt)([&any](Json data) { any << data["done"].get<int>(); });

    libraryImportCallsRoute(router, "notion", 1);
    libraryImportCallsRoute(router, "gdrive", 2);
    EXPECT_EQ(notion, QList<int>{1});
    EXPECT_EQ(any, (QList<int>{1, 2}));

    notionCard.reset();
    stopAny();
    libraryImportCallsRoute(router, "notion", 3);
    EXPECT_EQ(notion, QList<int>{1});
    EXPECT_EQ(any, (QList<int>{1, 2}));
    stopNotion(); // after its card is gone: nothing to undo, and no harm
}

TEST(ImportProgressFeed, HearsNothingOnceTheRouterIsGone)
{
    auto router = std::make_unique<ChatInboxRouter>();
    const ImportProgressFeed feed = importProgressFeedOf(*router);
    router.reset();
    QObject card;
    const std::function<void()> stop = feed(&card, std::nullopt)([](Json) { FAIL() << "no router, no events"; });
    EXPECT_FALSE(stop);
}

// A follow applies each progress event and reads the list again at run, only while its screen
// lives: once the screen is gone neither runs.
TEST(ImportProgressFollow, AppliesAndReadsAgainOnlyWhileTheScreenLives)
{
    ChatInboxRouter router;
    auto screen = std::make_unique<QObject>();
    QList<int> applied;
    int fetched = 0;
    ImportProgressFollow follow(
        screen.get(), importProgressFeedOf(router), {},
        [&applied](Json data) -> QCoro::Task<void> {
            applied << data["done"].get<int>();
            co_return;
        },
        [&fetched]() -> QCoro::Task<void> {
            ++fetched;
            co_return;
        },
        QStringLiteral("notion"));
    follow.run();
    ASSERT_TRUE(test::pumpUntil([&] { return fetched >= 1; }));
    libraryImportCallsRoute(router, "notion", 3);
    libraryImportCallsRoute(router, "gdrive", 4);
    ASSERT_TRUE(test::pumpUntil([&] { return applied == QList<int>{3}; }));

    test::drainEvents();
    const int fetchedBefore = fetched;
    screen.reset();
    libraryImportCallsRoute(router, "notion", 5);
    follow.run();
    test::drainEvents();
    EXPECT_EQ(applied, QList<int>{3});
    EXPECT_EQ(fetched, fetchedBefore);
}

// The import screens' words for a failure: the imports call's own text, a GitHub refusal's
// message, else the failure's.
TEST(LibraryImportCalls, WordTheImportsFailures)
{
    const LibraryImportException refused(QStringLiteral("Notion is not connected"));
    const BackendApiException github(403, QStringLiteral("forbidden"), QStringLiteral("No access to the repo"));
    const std::runtime_error plain("socket closed");

    EXPECT_EQ(LibraryImportCalls::refusalText(refused), std::optional<QString>(QStringLiteral("Notion is not connected")));
    EXPECT_EQ(LibraryImportCalls::refusalText(plain), std::nullopt);
    EXPECT_EQ(LibraryImportCalls::failureText(refused), QStringLiteral("Notion is not connected"));
    EXPECT_EQ(LibraryImportCalls::gitHubFailureText(github), QStringLiteral("No access to the repo"));
    EXPECT_EQ(LibraryImportCalls::gitHubFailureText(plain), QStringLiteral("socket closed"));
}

} // namespace
} // namespace tolvik
