#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/preferences/data_sharing_service.h"
#include "services/preferences/user_preferences_service.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class PrefsServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("prefs@example.com"));
        token = account.accessToken;
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void script(const QByteArray& method, const QString& path, int status, const QByteArray& body)
    {
        devbackend::ScriptedAnswer answer;
        answer.status = status;
        answer.body = body;
        answer.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        backend->overrideRoute(method, path, answer);
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    std::optional<QString> token;
    UserPreferencesService service{[this] { return token; }};
};

TEST_F(PrefsServicesTest, PatchSendsOnlyTheChangedKeysAndNullDeletes)
{
    Json after = test::waitForTask(service.patch(Json{{"a.one", 1}, {"calendar.view", {{"a", 1}}}}));
    EXPECT_EQ(after, (Json{{"a.one", 1}, {"calendar.view", {{"a", 1}}}}));
    after = test::waitForTask(service.patch(Json{{"a.one", nullptr}}));
    EXPECT_EQ(after, (Json{{"calendar.view", {{"a", 1}}}}));
    EXPECT_EQ(test::waitForTask(service.fetch()), after);

    const auto patches = backend->requestsTo(QStringLiteral("/api/v1/users/me/preferences"), "PATCH");
    ASSERT_EQ(patches.size(), 2);
    EXPECT_EQ(parseJson(QByteArrayView(patches[1].body)), (Json{{"preferences", {{"a.one", nullptr}}}}));
    EXPECT_EQ(patches[1].header("Content-Type"), QByteArrayLiteral("application/json"));
    EXPECT_EQ(patches[1].header("Authorization"), ("Bearer " + account.accessToken).toUtf8());

    // Each change reaches the user's other devices through the inbox.
    const auto inbox = backend->store().inboxAfter(account.userId, 0, 0, 10);
    ASSERT_EQ(inbox.size(), 2);
    const Json& last = inbox[1].second;
    EXPECT_EQ(last.value("type", ""), "preferences.changed");
    EXPECT_EQ(last["data"], (Json{{"preferences", {{"a.one", nullptr}}}}));
}

TEST_F(PrefsServicesTest, AnswersAreUnwrappedByStatus)
{
    struct Case
    {
        int status;
        QByteArray body;
        std::optional<Json> result;
        QString failure;
        bool refused;
    };
    const std::vector<Case> cases = {
        {200, R"({"preferences":{"k":true}})", Json{{"k", true}}, {}, false},
        {200, R"({"preferences":[1]})", Json::object(), {}, false},
        {200, R"([])", Json::object(), {}, false},
        {200, "not json", Json::object(), {}, false},
        {201, R"({"preferences":{}})", std::nullopt, QStringLiteral("Preferences request failed (201)."), false},
        {400, "{}", std::nullopt, QStringLiteral("Preferences request refused (400)."), true},
        {403, "{}", std::nullopt, QStringLiteral("Preferences request refused (403)."), true},
        {499, "{}", std::nullopt, QStringLiteral("Preferences request refused (499)."), true},
        {429, "{}", std::nullopt, QStringLiteral("Preferences request failed (429)."), false},
        {503, "{}", std::nullopt, QStringLiteral("Preferences request failed (503)."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        script("GET", QStringLiteral("/api/v1/users/me/preferences"), c.status, c.body);
        try {
            const Json got = test::waitForTask(service.fetch());
            ASSERT_TRUE(c.result.has_value()) << got.dump();
            EXPECT_EQ(got, *c.result);
        } catch (const PreferenceRefused& refused) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(refused.status(), c.status);
            EXPECT_EQ(QString::fromUtf8(refused.what()), c.failure);
        } catch (const PreferencesRequestFailed& failed) {
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(QString::fromUtf8(failed.what()), c.failure);
        }
    }
}

TEST_F(PrefsServicesTest, WithoutATokenNothingIsSent)
{
    token.reset();
    try {
        test::waitForTask(service.patch(Json{{"a", 1}}));
        ADD_FAILURE() << "sent without a token";
    } catch (const PreferencesRequestFailed& failed) {
        EXPECT_STREQ(failed.what(), "Not signed in.");
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/users/me/preferences")).isEmpty());
}

TEST_F(PrefsServicesTest, AnalyticsSharingReplyIsRead)
{
    QTemporaryDir dir;
    Preferences cache(dir.filePath(QStringLiteral("p.json")));
    DataSharingService sharing(&cache, [this] { return token; });

    script("GET", QStringLiteral("/api/v1/users/me/analytics-sharing"), 200, R"({"events_today":12345})");
    DataSharingSummary summary = test::waitForTask(sharing.fetch());
    EXPECT_TRUE(summary.isSharing) << "a reply without \"sharing\" reads as on";
    EXPECT_EQ(summary.countedToday, 12345);
    EXPECT_FALSE(summary.sharingSince);

    script("GET", QStringLiteral("/api/v1/users/me/analytics-sharing"), 200,
           R"({"sharing":false,"opted_in_at":"2024-05-01T10:00:00Z","events_today":null})");
    summary = test::waitForTask(sharing.fetch());
    EXPECT_FALSE(summary.isSharing);
    EXPECT_EQ(summary.sharingSince, parseIsoStrict(u"2024-05-01T10:00:00Z"));
    EXPECT_EQ(summary.countedToday, 0);

    script("GET", QStringLiteral("/api/v1/users/me/analytics-sharing"), 200, R"([{"sharing":true}])");
    try {
        test::waitForTask(sharing.fetch());
        ADD_FAILURE() << "a list was accepted";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("bad_response"));
        EXPECT_EQ(error.message(), QStringLiteral("Unexpected analytics sharing reply."));
        EXPECT_TRUE(error.details().empty());
    }

    // The stand-in's own answer follows "analytics.share".
    test::waitForTask(service.patch(Json{{"analytics.share", false}}));
    EXPECT_FALSE(test::waitForTask(sharing.fetch()).isSharing);
}

TEST(PrefsDataSharingSummary, CacheAndSwitching)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences cache(dir.filePath(QStringLiteral("p.json")));
    DataSharingService sharing(&cache);
    EXPECT_EQ(DataSharingService::cacheKey(QStringLiteral("u1")), QStringLiteral("data_sharing_v1_u1"));
    EXPECT_FALSE(sharing.readCache(QStringLiteral("u1")));
    cache.setString(QStringLiteral("data_sharing_v1_u1"), QStringLiteral("{broken"));
    EXPECT_FALSE(sharing.readCache(QStringLiteral("u1")));
    cache.setString(QStringLiteral("data_sharing_v1_u1"), QStringLiteral("{\"events_today\":\"many\"}"));
    EXPECT_FALSE(sharing.readCache(QStringLiteral("u1"))) << "a non-number count fails the read";

    DataSharingSummary off{false, std::nullopt, 3};
    const DataSharingSummary on = off.withSharing(true);
    EXPECT_TRUE(on.isSharing);
    EXPECT_EQ(on.sharingSince, clock.now());
    EXPECT_EQ(on.countedToday, 3);
    EXPECT_EQ(on.withSharing(true), on);
    EXPECT_EQ(on.withSharing(false), off);

    sharing.writeCache(QStringLiteral("u1"), on);
    EXPECT_EQ(sharing.readCache(QStringLiteral("u1")), on);
    EXPECT_EQ(on.toJson(), (Json{{"sharing", true}, {"opted_in_at", "2024-05-01T10:00:00.000Z"}, {"events_today", 3}}));
}

} // namespace
} // namespace tolvik
