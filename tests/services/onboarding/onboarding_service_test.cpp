#include "services/onboarding/onboarding_service.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "models/common/record_json.h"
#include "services/auth/onboarding_seed.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class OnboardingServiceTest : public ::testing::Test
{
protected:
    OnboardingService& service() { return OnboardingService::of(ada.session()); }
    Json lastBody(const QString& path)
    {
        const auto sent = process.backend()->requestsTo(path, "POST");
        return sent.isEmpty() ? Json() : Json::parse(sent.last().body.toStdString());
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
};

TEST_F(OnboardingServiceTest, TheStandInKeepsTheRecordAndTheName)
{
    EXPECT_EQ(test::waitForTask(service().getState()), std::nullopt);

    const auto created = test::waitForTask(service().createState());
    ASSERT_TRUE(created);
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/onboarding/state")), (Json{{"home_type", "local"}}));
    EXPECT_EQ(created->userId, ada.account().userId);
    EXPECT_EQ(created->homeType, QStringLiteral("local"));
    EXPECT_EQ(created->featuresUnlocked, QStringList{QStringLiteral("chat")});
    EXPECT_EQ(created->companionName, std::nullopt);
    // A second start answers the same record.
    EXPECT_EQ(test::waitForTask(service().createState()), created);

    const auto named = test::waitForTask(service().nameCompanion(QStringLiteral("Pip")));
    ASSERT_TRUE(named);
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/onboarding/name-companion")), (Json{{"name", "Pip"}}));
    EXPECT_EQ(named->companionName, QStringLiteral("Pip"));
    EXPECT_TRUE(named->eggHatchedAt);
    EXPECT_EQ(named->onboardingStartedAt, created->onboardingStartedAt);
    EXPECT_EQ(test::waitForTask(service().getState()), named);

    // Another account sees none of it.
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    EXPECT_EQ(test::waitForTask(OnboardingService::of(bo.session()).getState()), std::nullopt);
}

TEST_F(OnboardingServiceTest, OddAnswersAndRefusals)
{
    const QString path = QStringLiteral("/api/v1/onboarding/state");
    process.backend()->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_EQ(test::waitForTask(service().getState()), std::nullopt);
    process.backend()->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"state", 4}}));
    EXPECT_EQ(test::waitForTask(service().getState()), std::nullopt);

    process.backend()->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json::array({1})));
    try {
        test::waitForTask(service().getState());
        ADD_FAILURE() << "a list answer was read";
    } catch (const JsonFormatError& error) {
        EXPECT_STREQ(error.what(), "expected a JSON object");
    }
    process.backend()->overrideRoute("POST", path,
                                     devbackend::ScriptedAnswer::json(200, Json{{"state", {{"user_id", 1}}}}));
    EXPECT_THROW(test::waitForTask(service().createState()), RecordFormatError);

    // The stand-in refuses an empty name.
    EXPECT_THROW(test::waitForTask(service().nameCompanion(QStringLiteral("   "))), BackendApiException);
    // Nobody signed in: nothing is sent.
    OnboardingService nobody(BackendJsonClient::signedOut());
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(nobody.getState()), BackendApiException);
    EXPECT_TRUE(process.backend()->requestsTo(path).isEmpty());
}

TEST_F(OnboardingServiceTest, TheSeedRequestSeedsOnceAndNeverThrows)
{
    const QString base = process.backend().baseUrl().toString();
    test::waitForTask(requestOnboardingSeed(base, ada.account().accessToken));
    const auto seeds = process.backend()->requestsTo(QStringLiteral("/api/v1/onboarding/seed"), "POST");
    ASSERT_EQ(seeds.size(), 1);
    EXPECT_TRUE(seeds.first().body.isEmpty());
    EXPECT_EQ(test::waitForTask(ensureOnboardingSeeded(base, ada.account().accessToken)),
              OnboardingSeedOutcome::alreadySeeded);
    // A server that is not there: swallowed.
    test::waitForTask(requestOnboardingSeed(QStringLiteral("http://127.0.0.1:9"), ada.account().accessToken));
}

} // namespace
} // namespace tolvik
