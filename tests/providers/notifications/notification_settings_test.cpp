#include "providers/notifications/notification_settings_notifier.h"

#include "services/http/http_transport.h"
#include "services/notifications/notification_settings_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>

namespace tolvik {
namespace {

class NotificationSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        service = std::make_unique<NotificationSettingsService>(optionsFor(true));
    }
    void TearDown() override
    {
        test::settleRequests();
        HttpTransport::setTrustedHosts({});
    }
    NotificationSettingsServiceOptions optionsFor(bool signedIn)
    {
        NotificationSettingsServiceOptions options;
        options.prefs = &prefs;
        const QString base = backend.baseUrl().toString();
        options.backendUrl = [base] { return base; };
        const QString user = alice.userId;
        const QString token = alice.accessToken;
        options.userId = [signedIn, user] { return signedIn ? std::optional<QString>(user) : std::nullopt; };
        options.accessToken = [signedIn, token] { return signedIn ? std::optional<QString>(token) : std::nullopt; };
        return options;
    }
    QString cacheKey() const { return NotificationSettingsService::kCachePrefix + alice.userId; }
    QList<devbackend::HttpRequest> puts()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/notifications/settings"), "PUT");
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    std::unique_ptr<NotificationSettingsService> service;
};

TEST(NotificationSettingsRecord, ReadsDefaultsRefusesWrongTypesAndWritesQuietHoursOnlyWhenSet)
{
    const NotificationSettings empty = NotificationSettings::fromJson(Json::object());
    EXPECT_EQ(empty, NotificationSettings{});
    EXPECT_EQ(NotificationSettings::fromJson(Json{{"sound", nullptr}, {"message_level", "custom"}}).messageLevel,
              QStringLiteral("custom"));
    EXPECT_THROW(NotificationSettings::fromJson(Json{{"push_enabled", "yes"}}), NotificationSettingsFormatError);
    NotificationSettings quiet;
    quiet.quietHoursEnabled = true;
    quiet.quietHoursStart = QStringLiteral("22:00");
    quiet.quietHoursEnd = QStringLiteral("07:00");
    const Json json = quiet.toJson();
    EXPECT_EQ(json["quiet_hours_start"], "22:00");
    EXPECT_FALSE(json.contains("quiet_hours_tz"));
    EXPECT_EQ(NotificationSettings::fromJson(json), quiet);
    EXPECT_EQ(qHash(NotificationSettings::fromJson(json)), qHash(quiet));
}

TEST_F(NotificationSettingsTest, NothingStoredAndNoBackendGivesDefaultsMarkedAsAFailure)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/notifications/settings"),
                           devbackend::ScriptedAnswer::json(503, Json::object()));
    NotificationSettingsNotifier notifier(*service);
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().loading; }));
    EXPECT_TRUE(notifier.state().loadFailed);
    EXPECT_EQ(notifier.state().settings, NotificationSettings{});
    EXPECT_FALSE(service->getCached());

    // Retry reaches the backend this time.
    test::waitForTask(notifier.reload());
    EXPECT_FALSE(notifier.state().loadFailed);
    EXPECT_TRUE(service->getCached());
}

TEST_F(NotificationSettingsTest, TheStoredCopyShowsFirstThenTheBackendsAndItStaysWhenTheBackendFails)
{
    prefs.setString(cacheKey(), QStringLiteral(R"({"sound":"none"})"));
    test::waitForTask(service->update(Json{{"message_level", "mentions"}}));
    prefs.setString(cacheKey(), QStringLiteral(R"({"sound":"none"})"));
    NotificationSettingsNotifier notifier(*service);
    EXPECT_FALSE(notifier.state().loading);
    EXPECT_EQ(notifier.state().settings.sound, QStringLiteral("none")) << "before the fetch answers";
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().settings.messageLevel == u"mentions"; }));
    EXPECT_EQ(notifier.state().settings.sound, QStringLiteral("default"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/notifications/settings"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(notifier.reload());
    EXPECT_FALSE(notifier.state().loadFailed);
    EXPECT_EQ(notifier.state().settings.messageLevel, QStringLiteral("mentions"));
}

TEST_F(NotificationSettingsTest, APatchSendsOnlyItsKeyShowsAtOnceAndARefusalRestoresExactly)
{
    NotificationSettingsNotifier notifier(*service);
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().loading; }));
    auto first = notifier.update(Json{{"dnd_enabled", true}});
    EXPECT_TRUE(notifier.state().settings.dndEnabled) << "before the answer";
    test::waitForTask(std::move(first));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(Json::parse(puts().first().body.toStdString()), Json::parse(R"({"dnd_enabled":true})"));
    EXPECT_TRUE(service->getCached()->dndEnabled);

    const NotificationSettingsState before = notifier.state();
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/notifications/settings"),
                           devbackend::ScriptedAnswer::json(400, Json{{"detail", "no"}}));
    auto refused = notifier.update(Json{{"preview_mode", "hide_all"}, {"dnd_enabled", false}});
    EXPECT_EQ(notifier.state().settings.previewMode, QStringLiteral("hide_all"));
    try {
        test::waitForTask(std::move(refused));
        ADD_FAILURE() << "the refusal goes on to the caller";
    } catch (const NotificationSettingsUpdateError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral(R"(PUT /api/v1/notifications/settings failed: 400 {"detail":"no"})"));
    }
    EXPECT_EQ(notifier.state(), before);
}

TEST_F(NotificationSettingsTest, LargeAnswersToTheReadAndTheChangeAreParsedOffTheMainThread)
{
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"message_level", "mentions"}, {"sound", "none"}});
    const auto path = QStringLiteral("/api/v1/notifications/settings");
    backend->overrideRoute("GET", path, {200, {{"Content-Type", "application/json"}}, big.text});
    backend->overrideRoute("PUT", path, {200, {{"Content-Type", "application/json"}}, big.text});
    NotificationSettingsFetch fetched;
    NotificationSettings changed;
    qint64 readMs = 0;
    qint64 changeMs = 0;
    {
        const test::MainThreadGaps gaps;
        fetched = test::waitForTask(service->fetchWithSource());
        readMs = gaps.longestMs();
    }
    {
        const test::MainThreadGaps gaps;
        changed = test::waitForTask(service->update(Json{{"sound", "none"}}));
        changeMs = gaps.longestMs();
    }
    std::printf("[ notification settings ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms "
                "(read) %lld ms (change)\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(readMs), qint64(changeMs));
    EXPECT_TRUE(fetched.fromServer);
    EXPECT_EQ(fetched.settings.messageLevel, QStringLiteral("mentions"));
    EXPECT_EQ(changed.sound, QStringLiteral("none"));
    EXPECT_EQ(service->getCached()->sound, QStringLiteral("none"));
    EXPECT_LT(readMs, big.parseOnMainMs / 2);
    EXPECT_LT(changeMs, big.parseOnMainMs / 2);
}

TEST_F(NotificationSettingsTest, SignedOutNothingIsStoredAndNoTokenIsSent)
{
    NotificationSettingsService signedOut(optionsFor(false));
    const NotificationSettingsFetch fetched = test::waitForTask(signedOut.fetchWithSource());
    EXPECT_TRUE(fetched.failed()) << "the stand-in refuses a request without a token";
    EXPECT_THROW(test::waitForTask(signedOut.update(Json{{"sound", "none"}})), NotificationSettingsUpdateError);
    for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/notifications/settings")))
        EXPECT_TRUE(request.header("Authorization").isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/notifications/settings")).size(), 2);
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_FALSE(signedOut.getCached());
}

} // namespace
} // namespace tolvik
