#include "providers/embeds/embed_links_notifier.h"

#include "dev_backend.h"
#include "documents/embed_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/embeds/embeds_service.h"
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

} // namespace tolvik
