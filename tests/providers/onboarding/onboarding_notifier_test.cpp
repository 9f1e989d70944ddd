#include "providers/onboarding/onboarding_notifier.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "services/onboarding/onboarding_service.h"
#include "services/session/account_session.h"
#include "support/fakes/recording_analytics.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class OnboardingNotifierTest : public ::testing::Test
{
protected:
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::RecordingAnalytics analytics;
    OnboardingNotifier holder{OnboardingService::of(ada.session()), analytics};
};

TEST_F(OnboardingNotifierTest, LoadingAnAnswerWithoutARecordIsDataHoldingNone)
{
    EXPECT_TRUE(holder.state().isLoading());
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/onboarding/state"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"state", nullptr}}));
    test::waitForTask(holder.loadState());
    EXPECT_TRUE(holder.state().hasData());
    EXPECT_EQ(holder.state().record, std::nullopt);
}

TEST_F(OnboardingNotifierTest, CreatingAndNamingSendTheirEventsButNotTheName)
{
    const auto created = test::waitForTask(holder.createState());
    ASSERT_TRUE(created);
    EXPECT_EQ(holder.state(), OnboardingStateValue::data(created));
    const auto named = test::waitForTask(holder.nameCompanion(QStringLiteral("Pip")));
    ASSERT_TRUE(named);
    EXPECT_EQ(holder.state().record->companionName, QStringLiteral("Pip"));
    EXPECT_EQ(analytics.events(),
              (QStringList{QStringLiteral("onboarding_started"), QStringLiteral("onboarding_companion_named")}));
    EXPECT_EQ(analytics.captured(QStringLiteral("onboarding_started")).first().properties, (Json{{"home_type", "local"}}));
    for (const auto& call : analytics.calls())
        EXPECT_EQ(QString::fromStdString(call.properties.dump()).indexOf(QStringLiteral("Pip")), -1);
}

TEST_F(OnboardingNotifierTest, FailuresAnswerNoneAndLeaveTheState)
{
    const auto created = test::waitForTask(holder.createState());
    analytics.clear();
    const OnboardingStateValue before = holder.state();
    for (const char* path : {"/api/v1/onboarding/state", "/api/v1/onboarding/name-companion"})
        process.backend()->overrideRoute("POST", QString::fromLatin1(path),
                                         devbackend::ScriptedAnswer::json(200, Json::array({1, 2})));
    EXPECT_EQ(test::waitForTask(holder.createState()), std::nullopt);
    EXPECT_EQ(test::waitForTask(holder.nameCompanion(QStringLiteral("Pip"))), std::nullopt);
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/onboarding/name-companion"),
                                     devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}}));
    EXPECT_EQ(test::waitForTask(holder.nameCompanion(QStringLiteral("Pip"))), std::nullopt);
    EXPECT_EQ(holder.state(), before);
    EXPECT_TRUE(analytics.calls().isEmpty());

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/onboarding/state"),
                                     devbackend::ScriptedAnswer::json(200, Json::array()));
    test::waitForTask(holder.loadState());
    EXPECT_TRUE(holder.state().hasError());
    EXPECT_EQ(holder.state().errorText(), QStringLiteral("expected a JSON object"));
}

TEST_F(OnboardingNotifierTest, SignedOutTheProviderLoadsIntoAnError)
{
    StateContainer window;
    OnboardingNotifier& signedOut = window.read(onboardingStateProvider);
    ASSERT_TRUE(test::pumpUntil([&signedOut] { return !signedOut.state().isLoading(); }));
    EXPECT_TRUE(signedOut.state().hasError());
    EXPECT_EQ(test::waitForTask(signedOut.createState()), std::nullopt);
    EXPECT_TRUE(analytics.calls().isEmpty());
}

} // namespace
} // namespace tolvik
