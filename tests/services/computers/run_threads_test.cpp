#include "services/computers/run_threads.h"

#include "dev_backend.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/process_context.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's run r1 on the stand-in, opened through one cache.
class RunThreadsTest : public ::testing::Test
{
protected:
    RunThreadsTest()
    {
        for (const char* id : {"r1", "r2"}) {
            const Json run{{"id", id},
                           {"created_by", ada.account().userId.toStdString()},
                           {"executions", Json::array({Json{{"id", "e1"}, {"execution_run_id", id}, {"kind", "terminal"},
                                                            {"status", "running"}, {"attempt", 1}}})}};
            backend().store().putTerminalRun(ada.account().userId, run);
        }
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    RunThreads threads(bool signedIn = true)
    {
        return RunThreads(signedIn ? std::optional<QString>(ada.account().userId) : std::nullopt,
                          TerminalSessionsApi(ada.credentials().currentToken), &cache);
    }
    int threadCalls(const char* run = "r1")
    {
        return int(backend().requestsTo(QStringLiteral("/api/v1/runs/%1/thread").arg(QLatin1String(run)), "POST").size());
    }
    // Opens a run and answers the ids it was called back with.
    QStringList open(RunThreads runThreads, const char* run = "r1")
    {
        QStringList seen;
        RunThreads::Callback callback = [&seen](Json thread) -> QCoro::Task<void> {
            seen.append(JsonRead::text(thread, "id").value_or(QString()));
            co_return;
        };
        test::waitForTask(runThreads.open(QString::fromLatin1(run), callback));
        test::drainEvents();
        return seen;
    }
    void answerThread(const char* id)
    {
        backend().overrideRoute("POST", QStringLiteral("/api/v1/runs/r1/thread"),
                                devbackend::ScriptedAnswer::json(200, Json{{"thread", {{"id", id}}}}));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    RunThreadCache cache{process.context().preferences};
};

TEST_F(RunThreadsTest, TheFirstOpenAsksTheBackendAndTheSecondAnswersFromTheCacheCheckingOnceBehind)
{
    EXPECT_FALSE(test::waitForTask(threads().remembers(QStringLiteral("r1"))));
    answerThread("th-1");
    EXPECT_EQ(open(threads()), QStringList{QStringLiteral("th-1")});
    EXPECT_EQ(threadCalls(), 1);
    EXPECT_TRUE(test::waitForTask(threads().remembers(QStringLiteral("r1"))));
    EXPECT_TRUE(process.context().preferences.contains(RunThreadCache::keyFor(ada.account().userId, QStringLiteral("r1"))));

    answerThread("th-1");
    const QStringList same = open(threads());
    ASSERT_TRUE(test::pumpUntil([&] { return threadCalls() == 2; }));
    test::drainEvents();
    EXPECT_EQ(same, QStringList{QStringLiteral("th-1")}) << "the same thread is not told again";

    // Another thread named: told second, and cached.
    answerThread("th-2");
    QStringList seen;
    RunThreads::Callback callback = [&seen](Json thread) -> QCoro::Task<void> {
        seen.append(JsonRead::text(thread, "id").value_or(QString()));
        co_return;
    };
    test::waitForTask(threads().open(QStringLiteral("r1"), callback));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{"th-1", "th-2"}));
    const std::optional<Json> cached = test::waitForTask(cache.get(ada.account().userId, QStringLiteral("r1")));
    EXPECT_EQ(JsonRead::text(*cached, "id"), QStringLiteral("th-2"));
}

TEST_F(RunThreadsTest, AnUnreachableBackendLeavesTheCachedThreadStandingAndSignedOutNothingIsCached)
{
    answerThread("th-1");
    open(threads());
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend().overrideRoute("POST", QStringLiteral("/api/v1/runs/r1/thread"), dropped);
    EXPECT_NO_THROW(EXPECT_EQ(open(threads()), QStringList{QStringLiteral("th-1")}));
    // The check behind it tries again on a lost connection (1 first open, 3 tries of the check).
    test::pumpUntil([&] { return threadCalls() >= 4; }, 3000);
    test::drainEvents(20);
    backend().clearOverrides();
    EXPECT_EQ(JsonRead::text(*test::waitForTask(cache.get(ada.account().userId, QStringLiteral("r1"))), "id"),
              QStringLiteral("th-1"));

    // Signed out: every open asks, nothing is remembered.
    RunThreadCache fresh{process.context().preferences};
    RunThreads signedOut(std::nullopt, TerminalSessionsApi(ada.credentials().currentToken), &fresh);
    open(signedOut, "r2");
    open(signedOut, "r2");
    EXPECT_EQ(threadCalls("r2"), 2);
    EXPECT_FALSE(test::waitForTask(signedOut.remembers(QStringLiteral("r2"))));
    EXPECT_FALSE(process.context().preferences.contains(RunThreadCache::keyFor(ada.account().userId, QStringLiteral("r2"))));

    // Nothing cached and the backend failing: the open fails.
    RunThreads nothingCached(std::nullopt, TerminalSessionsApi(ada.credentials().currentToken), &fresh);
    backend().overrideRoute("POST", QStringLiteral("/api/v1/runs/r1/thread"),
                            devbackend::ScriptedAnswer::json(200, Json{{"thread", {{"title", "no id"}}}}));
    RunThreads::Callback never = [](Json) -> QCoro::Task<void> {
        ADD_FAILURE() << "no thread to call back with";
        co_return;
    };
    EXPECT_THROW(test::waitForTask(nothingCached.open(QStringLiteral("r1"), never)), BackendApiException);
}

} // namespace
} // namespace tolvik
