#include "services/dashboard/knowledge_reward_service.h"

#include "api_context.h"
#include "dev_backend.h"
#include "services/backend/backend_api_exception.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using Status = KnowledgeRewardStatus;

MessageKnowledgeReward rewardOf(Status status, int points = 0, std::optional<QString> reason = std::nullopt,
                                bool byYou = false)
{
    MessageKnowledgeReward reward;
    reward.status = status;
    reward.points = points;
    reward.reason = std::move(reason);
    reward.byYou = byYou;
    return reward;
}

TEST(MessageKnowledgeReward, CombiningFollowsTheOrderOfTheRules)
{
    const QString notRelevant = QStringLiteral("not_relevant");
    const struct
    {
        const char* what;
        QList<MessageKnowledgeReward> answers;
        Status status;
        int points;
        std::optional<QString> reason;
        bool byYou;
    } cases[] = {
        {"awarded points add up", {rewardOf(Status::Awarded, 3), rewardOf(Status::Awarded, 4)}, Status::Awarded, 7, {}, false},
        {"awarded 0 alone is plain none", {rewardOf(Status::Awarded, 0)}, Status::None, 0, {}, false},
        {"pending beats not relevant", {rewardOf(Status::None, 0, notRelevant), rewardOf(Status::Pending)}, Status::Pending, 0, {}, false},
        {"not relevant beats already shared",
         {rewardOf(Status::AlreadyShared, 0, {}, true), rewardOf(Status::None, 0, notRelevant)}, Status::None, 0, notRelevant, false},
        {"shared by you only when every one is",
         {rewardOf(Status::AlreadyShared, 0, {}, true), rewardOf(Status::AlreadyShared, 0, {}, false)}, Status::AlreadyShared, 0, {}, false},
        {"shared by you", {rewardOf(Status::AlreadyShared, 0, {}, true)}, Status::AlreadyShared, 0, {}, true},
        {"an unscored answer gives its reason", {rewardOf(Status::Unscored)}, Status::None, 0, QStringLiteral("unscored"), false},
        {"a plain none keeps the result plain",
         {rewardOf(Status::Unscored, 0, QStringLiteral("too_short")), rewardOf(Status::None)}, Status::None, 0, {}, false},
        {"the first other reason", {rewardOf(Status::None, 0, QStringLiteral("spam")), rewardOf(Status::Unscored, 0, QStringLiteral("x"))},
         Status::None, 0, QStringLiteral("spam"), false},
        {"nothing at all", {}, Status::None, 0, {}, false},
    };
    for (const auto& c : cases) {
        const MessageKnowledgeReward combined = MessageKnowledgeReward::combine(c.answers);
        EXPECT_EQ(combined.status, c.status) << c.what;
        EXPECT_EQ(combined.points, c.points) << c.what;
        EXPECT_EQ(combined.reason, c.reason) << c.what;
        EXPECT_EQ(combined.byYou, c.byYou) << c.what;
    }
}

TEST(MessageKnowledgeReward, AnswersReadTheirStatusAndWholePoints)
{
    const MessageKnowledgeReward read =
        MessageKnowledgeReward::fromJson(Json{{"status", "awarded"}, {"points", 2.7}, {"by_you", true}});
    EXPECT_EQ(read.status, Status::Awarded);
    EXPECT_EQ(read.points, 2);
    EXPECT_TRUE(read.byYou);
    EXPECT_EQ(MessageKnowledgeReward::fromJson(Json{{"status", "shiny"}}).status, Status::None);
    EXPECT_EQ(MessageKnowledgeReward::fromJson(Json{{"status", "already_shared"}}).status, Status::AlreadyShared);
    EXPECT_TRUE(MessageKnowledgeReward::fromJson(Json{{"status", "none"}, {"reason", "not_relevant"}}).notUseful());
}

// The fake clock comes first, so the stand-in's delays and the lookups' limits run on it.
struct KnowledgeRewardClockFirst
{
    test::FakeClock clock;
};

class KnowledgeRewardServiceTest : public ::testing::Test,
                                   protected KnowledgeRewardClockFirst,
                                   protected test::ContactsBackendSession
{
protected:
    KnowledgeRewardService service{tokens()};
};

TEST_F(KnowledgeRewardServiceTest, AsksAboutTheFirstEightIdsAndCombinesTheirAnswers)
{
    devbackend::standInSetMessageReward(backend->store(), QStringLiteral("m1"), Json{{"status", "awarded"}, {"points", 3}});
    devbackend::standInSetMessageReward(backend->store(), QStringLiteral("m2"), Json{{"status", "awarded"}, {"points", 4}});
    QStringList ids;
    for (int i = 1; i <= 9; ++i)
        ids << QStringLiteral("m%1").arg(i);
    const MessageKnowledgeReward combined = test::waitForTask(service.fetchCombined(ids));
    EXPECT_EQ(combined.status, Status::Awarded);
    EXPECT_EQ(combined.points, 7);
    int asked = 0;
    for (const auto& request : backend->requestLog())
        asked += request.path.startsWith(QLatin1String("/api/v1/rewards/messages/")) ? 1 : 0;
    EXPECT_EQ(asked, 8);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/rewards/messages/m9")).isEmpty());
}

TEST_F(KnowledgeRewardServiceTest, RefusalsAndShapelessAnswersFailWithTheirTexts)
{
    const auto failure = [this](const devbackend::ScriptedAnswer& answer) {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/rewards/messages/m1"), answer);
        try {
            (void)test::waitForTask(service.fetchCombined({QStringLiteral("m1")}));
        } catch (const RewardLookupError& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(no failure)");
    };
    EXPECT_EQ(failure(devbackend::ScriptedAnswer::json(403, Json{{"detail", "forbidden"}})),
              QStringLiteral("reward lookup answered 403"));
    EXPECT_EQ(failure(devbackend::ScriptedAnswer::json(200, Json::array())),
              QStringLiteral("reward lookup answered a non-object"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/rewards/messages/m1"),
                           devbackend::ScriptedAnswer::json(404, Json{{"detail", "gone"}}));
    const MessageKnowledgeReward gone = test::waitForTask(service.fetch(QStringLiteral("m1")));
    EXPECT_EQ(gone.status, Status::None);
    EXPECT_FALSE(gone.reason);

    // An id that is no path segment is the backend's "not_found", not a 404's plain none.
    const qsizetype before = backend->requestLog().size();
    try {
        (void)test::waitForTask(service.fetchCombined({QStringLiteral("a/b")}));
        ADD_FAILURE() << "an id with a slash was asked about";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("not_found"));
    }
    EXPECT_EQ(backend->requestLog().size(), before);
}

TEST_F(KnowledgeRewardServiceTest, AnAnswerLaterThanTheLimitTimesOut)
{
    devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(200, Json{{"status", "awarded"}, {"points", 5}});
    late.delayMs = 1600;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/rewards/messages/m1"), late);
    std::optional<QString> failed;
    bool done = false;
    const auto run = [&]() -> QCoro::Task<void> {
        try {
            QStringList messageIds{QStringLiteral("m1")};
            (void)co_await service.fetchCombined(std::move(messageIds));
        } catch (const RewardLookupError& error) {
            failed = QString::fromUtf8(error.what());
        }
        done = true;
    };
    spawn(run(), "a late reward lookup");
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(QStringLiteral("/api/v1/rewards/messages/m1")).isEmpty(); }));
    clock.advanceMs(1499);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return done; }));
    EXPECT_EQ(failed, QStringLiteral("reward lookup timed out"));
}

TEST_F(KnowledgeRewardServiceTest, WithoutATokenNothingIsSentAndTheRewardIsPlainNone)
{
    token.reset();
    const qsizetype before = backend->requestLog().size();
    const MessageKnowledgeReward reward = test::waitForTask(service.fetchCombined({QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(reward.status, Status::None);
    EXPECT_FALSE(reward.reason);
    EXPECT_EQ(backend->requestLog().size(), before);
}

} // namespace
} // namespace tolvik
