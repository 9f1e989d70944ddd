#include "services/calls/call_analysis_trigger.h"

#include "dev_backend.h"
#include "services/session/account_session.h"
#include "services/api/api_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "store.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvik {
namespace {

class CallAnalysisTriggerTest : public ::testing::Test
{
protected:
    CallAnalysisTriggerTest() { session = &window.signIn(ada); }

    int sent() { return int(process.backend()->requestsTo(kPath, "POST").size()); }

    static inline const QString kPath = QStringLiteral("/api/v1/call_history/analyze-session");
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
};

TEST_F(CallAnalysisTriggerTest, OneRequestPerSessionInFlightAndOnlyForRecordedCalls)
{
    CallAnalysisTrigger& trigger = CallAnalysisTrigger::of(*session);
    EXPECT_EQ(&trigger, &CallAnalysisTrigger::of(*session)) << "one per session";
    int heard = 0;
    trigger.setListener([&heard] { ++heard; });

    test::waitForTask(trigger.afterCall(false, QStringLiteral("s1")));
    EXPECT_EQ(sent(), 0) << "not recorded: nothing sent";

    QCoro::Task<void> first = trigger.afterCall(true, QStringLiteral("s1"));
    QCoro::Task<void> second = trigger.afterCall(true, QStringLiteral("s1"));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(first));
    EXPECT_EQ(sent(), 1);
    EXPECT_EQ(trigger.lastAccepted(), QStringLiteral("s1"));
    EXPECT_EQ(heard, 1);
    const Json body = parseJson(QByteArrayView(process.backend()->requestsTo(kPath, "POST").first().body)).value_or(Json());
    EXPECT_EQ(body, (Json{{"session_id", "s1"}}));
    EXPECT_EQ(JsonRead::text(process.backend()->store().metaJson(QStringLiteral("call_analysis:s1"), Json()), "status"),
              QStringLiteral("queued"))
        << "the stand-in keeps the request";

    test::waitForTask(trigger.afterCall(true, QStringLiteral("s1")));
    EXPECT_EQ(sent(), 2) << "after the answer, a new request";
}

TEST_F(CallAnalysisTriggerTest, RefusalsAndFailuresAreSilent)
{
    CallAnalysisTrigger& trigger = CallAnalysisTrigger::of(*session);
    int heard = 0;
    trigger.setListener([&heard] { ++heard; });
    process.backend()->overrideRoute("POST", kPath, devbackend::ScriptedAnswer::json(200, Json{{"success", false}}));
    test::waitForTask(trigger.afterCall(true, QStringLiteral("s2")));
    process.backend()->overrideRoute("POST", kPath, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(trigger.afterCall(true, QStringLiteral("s3")));
    EXPECT_EQ(sent(), 2);
    EXPECT_FALSE(trigger.lastAccepted());
    EXPECT_EQ(heard, 0);
    // A failed session can be asked again.
    test::waitForTask(trigger.afterCall(true, QStringLiteral("s3")));
    EXPECT_EQ(trigger.lastAccepted(), QStringLiteral("s3"));
}

TEST_F(CallAnalysisTriggerTest, AnAnswerAfterTheTriggerIsGoneTouchesNothing)
{
    ApiService* api = &session->api();
    const CallAnalysisTrigger::Analyze analyze = [api](QString id) { return api->analyzeSession(std::move(id)); };
    // A successor built where the first one lived: a request resuming into freed memory would
    // show up as its accepted session and a call of its listener.
    std::optional<CallAnalysisTrigger> trigger(std::in_place, analyze);
    int heardByFirst = 0;
    trigger->setListener([&heardByFirst] { ++heardByFirst; });

    process.backend()->holdAnswers("POST", kPath);
    QCoro::Task<void> request = trigger->afterCall(true, QStringLiteral("s4"));
    ASSERT_TRUE(test::pumpUntil([this] { return process.backend()->heldCount() == 1; }));

    trigger.reset();
    trigger.emplace(analyze);
    int heardBySuccessor = 0;
    trigger->setListener([&heardBySuccessor] { ++heardBySuccessor; });
    process.backend()->stopHolding();
    test::waitForTask(std::move(request));

    EXPECT_EQ(heardByFirst, 0);
    EXPECT_EQ(heardBySuccessor, 0);
    EXPECT_FALSE(trigger->lastAccepted());
    test::waitForTask(trigger->afterCall(true, QStringLiteral("s4")));
    EXPECT_EQ(trigger->lastAccepted(), QStringLiteral("s4")) << "the successor asks for itself";
    EXPECT_EQ(sent(), 2);
}

} // namespace
} // namespace tolvik
