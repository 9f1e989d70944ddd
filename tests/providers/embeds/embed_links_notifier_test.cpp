#include "providers/embeds/embed_links_notifier.h"

#include "dev_backend.h"
#include "providers/state/failed_read_retry.h"
#include "documents/embed_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/embeds/embeds_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

class EmbedLinksTest : public ::testing::Test
{
protected:
    EmbedLinksTest()
    {
        devbackend::standInSetEmbedLinks(
            process.backend()->store(), ada.account().userId,
            Json::array({Json{{"embed_id", "e1"}, {"product_name", "Widget"}, {"company_name", "Acme"}},
                         Json{{"embed_id", "e2"}, {"workspace", "Ops"}}}));
    }

    EmbedLinksCalls calls()
    {
        EmbedsService* service = &EmbedsService::of(ada.session());
        return EmbedLinksCalls{[service] { return service->links(); },
                               [service](QString id) { return service->unlink(std::move(id)); }};
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
};

} // namespace

TEST_F(EmbedLinksTest, LoadsUnlinksAndKeepsTheRowsWhenAnUnlinkFails)
{
    EmbedLinksNotifier links(calls());
    EXPECT_TRUE(links.state().loading);
    test::waitForTask(links.load());
    ASSERT_EQ(links.state().links.size(), 2);
    EXPECT_FALSE(links.state().loading);

    test::waitForTask(links.unlink(links.state().links[0]));
    ASSERT_EQ(links.state().links.size(), 1);
    EXPECT_EQ(links.state().links[0].embedId, QStringLiteral("e2"));

    process.backend()->overrideRoute("DELETE", QStringLiteral("/api/v1/embeds/e2/link"),
                                     devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_THROW(test::waitForTask(links.unlink(links.state().links[0])), BackendApiException);
    EXPECT_EQ(links.state().links.size(), 1) << "a failed unlink changes nothing";
}

TEST_F(EmbedLinksTest, AFailedReloadKeepsTheLinksAndHoldsTheMessage)
{
    EmbedLinksNotifier links(calls());
    test::waitForTask(links.load());
    process.backend()->overrideRoute(
        "GET", QStringLiteral("/api/v1/embeds/links"),
        devbackend::ScriptedAnswer::json(
            503, Json{{"error", {{"code", "down"}, {"message", "Down for a moment."}, {"details", Json::object()}}}}));
    test::waitForTask(links.load());
    EXPECT_EQ(links.state().error, QStringLiteral("Down for a moment."));
    EXPECT_EQ(links.state().links.size(), 2);
    test::waitForTask(links.load());
    EXPECT_FALSE(links.state().error) << "the next load clears it";
}

// Links shown while the service was away load by themselves: after the wait, and at once on the
// reconnect; a refusal waits for Retry.
TEST_F(EmbedLinksTest, ALoadThatFailedWhileShownIsMadeAgainByItself)
{
    std::function<void()> reconnect;
    GatewayConnectHook hook = [&reconnect](std::function<void()> callback) {
        reconnect = std::move(callback);
        return std::function<void()>([&reconnect] { reconnect = {}; });
    };
    EmbedLinksNotifier links(calls(), &process.clock(), hook);
    QObject view;
    QObject::connect(&links, &StateNotifierBase::changed, &view, [] {});
    const QString path = QStringLiteral("/api/v1/embeds/links");
    const auto reads = [&] { return process.backend()->requestsTo(path, "GET").size(); };
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    failing.times = 1;

    process.backend()->overrideRoute("GET", path, failing);
    test::waitForTask(links.load());
    ASSERT_TRUE(links.state().error);
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !links.state().error && !links.state().loading; }))
        << "loaded again without Retry";
    EXPECT_EQ(links.state().links.size(), 2);
    EXPECT_EQ(reads(), 2);

    process.backend()->overrideRoute("GET", path, failing);
    test::waitForTask(links.load());
    ASSERT_TRUE(links.state().error);
    ASSERT_TRUE(reconnect);
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return !links.state().error && !links.state().loading; })) << "the reconnect loads";
    EXPECT_EQ(reads(), 4);

    devbackend::ScriptedAnswer refusing = devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}});
    refusing.times = 0;
    process.backend()->overrideRoute("GET", path, refusing);
    test::waitForTask(links.load());
    ASSERT_TRUE(links.state().error);
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return reads() > 5; }, 300)) << "a refusal waits for Retry";
}

} // namespace tolvik
