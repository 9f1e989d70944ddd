#include "api_context.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/session/session_services.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace tolvik {
namespace {

const QString kUsagePath = QStringLiteral("/api/v1/ai/usage");
const QString kModePath = QStringLiteral("/api/v1/settings/ai-mode");

// Remembers what the usage request asked of the transport.
class UsageRequestRecorder final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        all.append(request);
        // Requests other tests left running may pass here too: only the usage read counts.
        if (request.url.path().endsWith(QStringLiteral("/ai/usage")))
            seen.append(request);
        else
            others.append(request.url.path());
        return _real.send(std::move(request));
    }
    QList<HttpRequest> seen;
    QList<HttpRequest> all;
    QStringList others;

private:
    HttpTransport _real;
};

class AiModeAndUsageTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    Json bodyOf(const devbackend::HttpRequest& request) { return parseJson(QByteArrayView(request.body)).value_or(Json()); }

    // Waits until the holder's first configuration load has answered.
    void waitForLoad()
    {
        ASSERT_TRUE(test::pumpUntil([this] { return backend->requestsTo(kModePath, "GET").size() >= 1; }));
        ASSERT_TRUE(test::pumpUntil([&] { return !modes || modes->state().providers.size() > 1; }));
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    AgentService service{[this] { return token; }};
    std::unique_ptr<AiModeNotifier> modes;
};

// A long usage report is read without holding the main thread.
TEST_F(AiModeAndUsageTest, ALargeUsageReportKeepsTheMainThreadTurning)
{
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"total_requests", 7}});
    backend->overrideRoute("GET", kUsagePath, {200, {}, big.text});
    Json report;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        report = test::waitForTask(service.getAIUsage(7));
        longestMs = gaps.longestMs();
    }
    std::printf("[ ai usage ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    EXPECT_EQ(report.value("total_requests", 0), 7);
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

TEST_F(AiModeAndUsageTest, UsageRequestAsksForTheDaysWithItsTimeLimits)
{
    UsageRequestRecorder recorder;
    HttpTransport::setInstanceForTesting(&recorder);
    const Json report = test::waitForTask(service.getAIUsage(7));
    HttpTransport::setInstanceForTesting(nullptr);

    ASSERT_EQ(backend->requestsTo(kUsagePath, "GET").size(), 1);
    EXPECT_EQ(backend->requestsTo(kUsagePath, "GET").last().queryValue(QStringLiteral("days")), QStringLiteral("7"));
    ASSERT_EQ(recorder.seen.size(), 1) << recorder.others.join(',').toStdString();
    EXPECT_EQ(recorder.seen[0].connectTimeoutMs, 10000);
    EXPECT_EQ(recorder.seen[0].receiveTimeoutMs, 120000);
    EXPECT_EQ(recorder.seen[0].bearerToken, *token);
    // The stand-in's demo month carries a forecast to draw.
    EXPECT_EQ(report["days"], 7);
    EXPECT_GT(report["total_requests"].get<int>(), 0);
    ASSERT_TRUE(report["forecast"].is_object());
    EXPECT_FALSE(report["forecast"]["daily"].empty());
}

TEST_F(AiModeAndUsageTest, UsageFailuresKeepStatusBodyOrTransportKind)
{
    backend->overrideRoute("GET", kUsagePath,
                           devbackend::ScriptedAnswer::json(401, Json{{"detail", "token expired"}}));
    try {
        test::waitForTask(service.getAIUsage(30));
        FAIL() << "a refusal must throw";
    } catch (const AiUsageRequestError& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.body()["detail"], "token expired");
        EXPECT_FALSE(error.transportKind());
    }

    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("GET", kUsagePath, dropped);
    try {
        test::waitForTask(service.getAIUsage(30));
        FAIL() << "a dropped connection must throw";
    } catch (const AiUsageRequestError& error) {
        EXPECT_FALSE(error.status());
        EXPECT_TRUE(error.transportKind());
    }

    // Signed out: nothing is sent.
    backend->clearRequestLog();
    token.reset();
    EXPECT_THROW(test::waitForTask(service.getAIUsage(30)), BackendApiException);
    EXPECT_TRUE(backend->requestsTo(kUsagePath).isEmpty());
}

TEST_F(AiModeAndUsageTest, ModeStartsBuiltInThenStoredThenBackend)
{
    prefs.setString(QStringLiteral("ai_mode"), QStringLiteral("low"));
    prefs.setString(QStringLiteral("ai_provider"), QStringLiteral("anthropic")); // not yet a listed provider
    backend->overrideRoute("GET", kModePath, devbackend::ScriptedAnswer::json(200, Json{
        {"providers", Json::array({"fireworks", "gemini"})},
        {"models", Json::object()},
        {"pricing", Json{{"gemini-2.5-pro", Json{{"input", 1.25}, {"output", 10}}}}},
        {"provider", "gemini"}}));
    modes = std::make_unique<AiModeNotifier>(&service, &prefs);
    EXPECT_EQ(modes->state().mode, QStringLiteral("low"));
    EXPECT_EQ(modes->state().provider, QStringLiteral("fireworks"));
    EXPECT_TRUE(modes->state().modelsByProvider.contains(QStringLiteral("anthropic")));
    waitForLoad();

    const AiModeState& state = modes->state();
    EXPECT_EQ(state.providers, QStringList({"fireworks", "gemini"}));
    EXPECT_EQ(state.provider, QStringLiteral("gemini"));
    EXPECT_EQ(state.mode, QStringLiteral("low")); // the backend named no tier
    // An empty part keeps what was there.
    EXPECT_TRUE(state.modelsByProvider.contains(QStringLiteral("fireworks")));
    EXPECT_EQ(state.pricing.value(QStringLiteral("gemini-2.5-pro")), (AiModelPrice{1.25, 10}));
}

TEST_F(AiModeAndUsageTest, ChoicesShowAtOnceAndGoBackWhenRefused)
{
    modes = std::make_unique<AiModeNotifier>(&service, &prefs);
    waitForLoad();
    ASSERT_EQ(modes->state().mode, QStringLiteral("moderate"));

    modes->setMode(QStringLiteral("heavy"));
    EXPECT_EQ(modes->state().mode, QStringLiteral("heavy"));
    EXPECT_TRUE(modes->state().saving);
    ASSERT_TRUE(test::pumpUntil([this] { return !modes->state().saving; }));
    ASSERT_EQ(backend->requestsTo(kModePath, "PUT").size(), 1);
    EXPECT_EQ(bodyOf(backend->requestsTo(kModePath, "PUT")[0]), (Json{{"mode", "heavy"}}));
    EXPECT_EQ(prefs.getString(QStringLiteral("ai_mode")), QStringLiteral("heavy"));
    EXPECT_EQ(modes->state().mode, QStringLiteral("heavy"));

    // The stand-in keeps the choice.
    EXPECT_EQ(test::waitForTask(service.getAiModeConfig())["mode"], "heavy");

    backend->overrideRoute("PUT", kModePath, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    modes->setProvider(QStringLiteral("anthropic"));
    EXPECT_EQ(modes->state().provider, QStringLiteral("anthropic"));
    ASSERT_TRUE(test::pumpUntil([this] { return !modes->state().saving; }));
    EXPECT_EQ(modes->state().provider, QStringLiteral("fireworks"));
    EXPECT_FALSE(prefs.getString(QStringLiteral("ai_provider")));

    // An unknown tier is not a choice.
    modes->setMode(QStringLiteral("extreme"));
    EXPECT_FALSE(modes->state().saving);
    EXPECT_EQ(modes->state().mode, QStringLiteral("heavy"));
}

TEST_F(AiModeAndUsageTest, StandInRefusesUnknownChoices)
{
    EXPECT_THROW(test::waitForTask(service.setAiMode(std::nullopt, QStringLiteral("nobody"))), BackendApiException);
    EXPECT_THROW(test::waitForTask(service.setAiMode(QStringLiteral("extreme"))), BackendApiException);
    test::waitForTask(service.setAiMode(QStringLiteral("low"), QStringLiteral("gemini")));
    EXPECT_EQ(bodyOf(backend->requestsTo(kModePath, "PUT").last()), (Json{{"mode", "low"}, {"provider", "gemini"}}));
    const Json setting = test::waitForTask(service.getAiModeConfig());
    EXPECT_EQ(setting["provider"], "gemini");
    EXPECT_EQ(setting["mode"], "low");
}

TEST_F(AiModeAndUsageTest, SettingsCallsUseTheUsageTimeLimits)
{
    UsageRequestRecorder recorder;
    HttpTransport::setInstanceForTesting(&recorder);
    test::waitForTask(service.getAiFeatures());
    HttpTransport::setInstanceForTesting(nullptr);
    const auto sent = std::find_if(recorder.all.begin(), recorder.all.end(), [](const HttpRequest& request) {
        return request.url.path() == QLatin1String("/api/v1/settings/ai-features");
    });
    ASSERT_NE(sent, recorder.all.end());
    EXPECT_EQ(sent->connectTimeoutMs, 10000);
    EXPECT_EQ(sent->receiveTimeoutMs, 120000);
}

TEST_F(AiModeAndUsageTest, FeatureTiersAreKeptPerUserByTheStandIn)
{
    const QString featuresPath = QStringLiteral("/api/v1/settings/ai-features");
    const Json settings = test::waitForTask(service.getAiFeatures());
    ASSERT_TRUE(settings["features"].is_array());
    int locked = 0;
    int overrides = 0;
    for (const Json& feature : settings["features"]) {
        locked += feature["locked"].get<bool>() ? 1 : 0;
        overrides += feature["is_override"].get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(locked, 1);
    EXPECT_GE(overrides, 1);
    EXPECT_FALSE(settings["groups"].empty());
    EXPECT_EQ(settings["tiers"], Json::parse(R"(["low", "moderate", "heavy"])"));
    EXPECT_TRUE(settings["pricing"].is_object());

    const std::optional<Json> chosen = test::waitForTask(service.setAiFeatureTier(QStringLiteral("chat_reply"), QStringLiteral("heavy")));
    ASSERT_TRUE(chosen);
    EXPECT_EQ((*chosen)["tier"], "heavy");
    EXPECT_EQ((*chosen)["is_override"], true);
    EXPECT_EQ(bodyOf(backend->requestsTo(featuresPath + "/chat_reply", "PUT").last()), (Json{{"tier", "heavy"}}));

    // No tier goes back to the built-in one and is sent as null.
    const std::optional<Json> reset = test::waitForTask(service.setAiFeatureTier(QStringLiteral("chat_reply"), std::nullopt));
    ASSERT_TRUE(reset);
    EXPECT_EQ((*reset)["tier"], (*reset)["default_tier"]);
    EXPECT_EQ((*reset)["is_override"], false);
    EXPECT_EQ(backend->requestsTo(featuresPath + "/chat_reply", "PUT").last().body, QByteArray(R"({"tier":null})"));

    // Locked and unknown features are refused.
    EXPECT_THROW(test::waitForTask(service.setAiFeatureTier(QStringLiteral("safety_review"), QStringLiteral("low"))),
                 BackendApiException);
    EXPECT_THROW(test::waitForTask(service.setAiFeatureTier(QStringLiteral("nothing"), QStringLiteral("low"))),
                 BackendApiException);
}

TEST_F(AiModeAndUsageTest, FeatureKeysStayOneSegmentAndOddAnswersYieldNothing)
{
    backend->clearRequestLog();
    try {
        test::waitForTask(service.setAiFeatureTier(QStringLiteral("../ai-mode"), QStringLiteral("low")));
        FAIL() << "a key leaving its segment must fail";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 404);
    }
    EXPECT_THROW(test::waitForTask(service.setAiFeatureTier(QStringLiteral("a/b"), std::nullopt)), BackendApiException);
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // Other characters are encoded, not refused.
    EXPECT_THROW(test::waitForTask(service.setAiFeatureTier(QStringLiteral("a b?c"), std::nullopt)), BackendApiException);
    ASSERT_EQ(backend->requestLog().size(), 1);
    EXPECT_TRUE(backend->requestLog()[0].path.endsWith(QStringLiteral("/ai-features/a b?c")));

    backend->overrideRoute("PUT", QStringLiteral("/api/v1/settings/ai-features/chat_reply"),
                           devbackend::ScriptedAnswer::json(200, Json::array({1, 2})));
    EXPECT_EQ(test::waitForTask(service.setAiFeatureTier(QStringLiteral("chat_reply"), QStringLiteral("low"))),
              std::nullopt);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/settings/ai-features"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(service.getAiFeatures()), JsonFormatError);
}

TEST_F(AiModeAndUsageTest, AnotherSignedInUserGetsAFreshHolder)
{
    StateContainer root;
    // The account's client, as the window's session would give it.
    StateContainer container{root, {agentServiceProvider.overrideWith([this](StateContainer&) {
                                 return std::make_unique<AccountServiceNotifier<AgentService>>(&service);
                             }),
                             aiModeProvider.inScope()}};
    container.read(workspaceSourceProvider).setSnapshot({QStringLiteral("u1")});
    QPointer<AiModeNotifier> first(&container.read(aiModeProvider));
    ASSERT_TRUE(test::pumpUntil([&] { return first && first->state().providers.size() > 1; }));

    container.read(workspaceSourceProvider).setSnapshot({QStringLiteral("u1"), QStringLiteral("team")});
    test::drainEvents();
    EXPECT_EQ(&container.read(aiModeProvider), first.data());

    container.read(workspaceSourceProvider).setSnapshot({QStringLiteral("u2")});
    ASSERT_TRUE(test::pumpUntil([&] { return first.isNull(); }));
    AiModeNotifier& second = container.read(aiModeProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return second.state().providers.size() > 1; }));
    EXPECT_EQ(backend->requestsTo(kModePath, "GET").size(), 2);
}

} // namespace
} // namespace tolvik
