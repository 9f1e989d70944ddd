#include "services/presence/presence_api.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class PresenceApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({AppConstants::backendUrl()});
        account = backend.createAccount(QStringLiteral("presence@tolvik.local"));
        test::showProcessTokens([token = account.accessToken] { return std::optional<QString>(token); });
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
    }

    Json lastBody()
    {
        const auto requests = backend->requestsTo(QStringLiteral("/api/v1/presence/status"), "PUT");
        if (requests.isEmpty())
            return Json();
        return Json::parse(requests.last().body.toStdString());
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    // The account's token, as its session hands it over.
    PresenceApi api{[this] { return std::optional<QString>(account.accessToken); }, HttpTransport::instance()};
};

TEST_F(PresenceApiTest, SendsTheExactWireValueOfEachStatus)
{
    const std::vector<std::pair<std::optional<ChosenStatus>, Json>> cases{
        {ChosenStatus::busy, "busy"},
        {ChosenStatus::dnd, "DND"},
        {ChosenStatus::inMeeting, "in_meeting"},
        {ChosenStatus::away, "away"},
        {std::nullopt, nullptr},
    };
    for (const auto& [status, wire] : cases) {
        test::waitForTask(api.setChosenStatus(status));
        const Json body = lastBody();
        EXPECT_EQ(body, (Json{{"status", wire}})) << body.dump();
    }
    const auto requests = backend->requestsTo(QStringLiteral("/api/v1/presence/status"), "PUT");
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().header("content-type"), QByteArrayLiteral("application/json"));
    EXPECT_EQ(requests.last().header("authorization"), ("Bearer " + account.accessToken).toUtf8());
}

TEST_F(PresenceApiTest, ARefusalCarriesItsStatusAndBody)
{
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/presence/status"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    try {
        test::waitForTask(api.setChosenStatus(ChosenStatus::busy));
        FAIL() << "expected a refusal";
    } catch (const PresenceApiException& error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_EQ(error.message(), QStringLiteral("presence status update failed (500): {\"detail\":\"boom\"}"));
    }
}

TEST_F(PresenceApiTest, WithoutASessionNothingIsSent)
{
    PresenceApi signedOut([] { return std::optional<QString>(); }, HttpTransport::instance());
    try {
        test::waitForTask(signedOut.setChosenStatus(ChosenStatus::away));
        FAIL() << "expected a refusal";
    } catch (const PresenceApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Not signed in."));
        EXPECT_FALSE(error.status().has_value());
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/presence/status")).isEmpty());
}

TEST_F(PresenceApiTest, TheStandInKeepsTheStatusAndRefusesUnknownOnes)
{
    test::waitForTask(api.setChosenStatus(ChosenStatus::dnd));
    try {
        test::waitForTask(BackendJsonClient(process_sign_in::tokenSource()).put(QStringLiteral("/presence/status"), Json{{"status", "dnd"}}));
        FAIL() << "expected a refusal";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 422);
    }
    const Json stored = test::waitForTask(BackendJsonClient(process_sign_in::tokenSource()).get(QStringLiteral("/presence/status")));
    EXPECT_EQ(stored, (Json{{"status", "DND"}}));
}

} // namespace
} // namespace tolvik
