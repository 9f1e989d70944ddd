#include "providers/connectors/library_import_calls.h"

#include "services/gateway/chat_inbox_router.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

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

} // namespace
} // namespace tolvik
