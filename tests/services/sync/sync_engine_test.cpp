#include "services/sync/sync_engine.h"

#include "database/chat/chat_database_helper.h"
#include "support/open_files.h"
#include "support/wait_for_task.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace tolvik {
namespace {

// Scripted queues: what each stage answers, and what the engine did.
struct SyncEngineScript
{
    bool pending = true;
    bool blocked = false;
    bool exhausted = false;
    int sent = 0;
    qint64 generation = 0;
    qint64 generationAfterDrain = 0;
    std::optional<Completer<>> hold; // a drain that waits for it
    std::optional<Completer<>> pendingHold; // the uploads' pending check waits for it
    int messagesAsked = 0;
    QList<qint64> passStarts;        // ms since the test began
    QList<bool> resets;              // chat actions included?
    int uploadRuns = 0;
};

class SyncEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start = clock.now();
        SyncEngine::Stages stages;
        stages.drainChatActions = [this]() -> QCoro::Task<int> {
            script.passStarts.append((clock.now().micros() - start.micros()) / 1000);
            if (script.hold)
                co_await script.hold->task();
            co_return 0;
        };
        stages.drainOfflineMessages = [this]() -> QCoro::Task<int> { co_return script.sent; };
        stages.processPendingMessages = []() -> QCoro::Task<int> { co_return 0; };
        stages.messagesPending = [this]() -> QCoro::Task<bool> {
            ++script.messagesAsked;
            co_return false;
        };
        stages.uploadsPending = [this]() -> QCoro::Task<bool> {
            if (script.pendingHold) {
                Completer<> held = *script.pendingHold;
                co_await held.task();
            }
            co_return script.pending;
        };
        stages.uploadsBlockedOnSignIn = [this] { return script.blocked; };
        stages.syncUploads = [this]() -> QCoro::Task<int> {
            ++script.uploadRuns;
            co_return 0;
        };
        stages.retryExhausted = [this]() -> QCoro::Task<bool> { co_return script.exhausted; };
        stages.resetStuck = [this](bool actionsToo) -> QCoro::Task<void> {
            script.resets.append(actionsToo);
            co_return;
        };
        stages.releaseGeneration = [this] {
            const qint64 now = script.generation;
            script.generation = script.generationAfterDrain;
            return now;
        };
        engine = std::make_unique<SyncEngine>(stages);
        QObject::connect(engine.get(), &SyncEngine::changes, [this] { ++changes; });
    }

    void advance(qint64 ms)
    {
        clock.advanceMs(ms);
        test::drainEvents();
    }

    test::FakeClock clock;
    Instant start;
    SyncEngineScript script;
    std::unique_ptr<SyncEngine> engine;
    int changes = 0;
};

TEST_F(SyncEngineTest, PendingWorkIsRetriedAtOneOneThenTwoSecondsAndRestartsAtOne)
{
    engine->initialize();
    test::drainEvents();
    for (int i = 0; i < 6; ++i)
        advance(500);
    EXPECT_EQ(script.passStarts, (QList<qint64>{0, 1000, 2000}));
    advance(1000);
    advance(2000);
    EXPECT_EQ(script.passStarts, (QList<qint64>{0, 1000, 2000, 4000, 6000}));
    EXPECT_EQ(script.uploadRuns, 5) << "every pass ends with the uploads";

    script.pending = false;
    advance(2000);
    EXPECT_EQ(clock.pendingTimers(), 0) << "nothing pending: no timer";
    script.pending = true;
    engine->onMessageQueued();
    test::drainEvents();
    advance(1000);
    EXPECT_EQ(script.passStarts, (QList<qint64>{0, 1000, 2000, 4000, 6000, 8000, 8000, 9000}))
        << "the run starts again at 1 s";
}

TEST_F(SyncEngineTest, BlockedOnSignInOrRetryExhaustedWaitsAMinute)
{
    script.blocked = true;
    engine->initialize();
    test::drainEvents();
    advance(59'999);
    EXPECT_EQ(script.passStarts.size(), 1);
    advance(1);
    EXPECT_EQ(script.passStarts.size(), 2);

    script.blocked = false;
    script.pending = false;
    script.exhausted = true;
    advance(60'000);
    ASSERT_EQ(script.passStarts.size(), 3);
    EXPECT_EQ(script.resets, QList<bool>{true}) << "exhausted work unparked, room actions included";
    engine->onMessageQueued();
    test::drainEvents();
    EXPECT_EQ(script.passStarts.size(), 4);
    EXPECT_EQ(script.resets.size(), 1) << "once a minute at most";
    advance(60'000);
    EXPECT_EQ(script.passStarts.size(), 5);
    EXPECT_EQ(script.resets, (QList<bool>{true, true}));
    EXPECT_EQ(changes, 0);
}

TEST_F(SyncEngineTest, ASessionChangeDuringAPassRunsTheNextRightAfterIt)
{
    script.pending = false;
    script.hold.emplace();
    engine->initialize();
    test::drainEvents();
    engine->onSessionChanged();
    engine->onMessageQueued();
    test::drainEvents();
    EXPECT_EQ(script.passStarts.size(), 1) << "one pass at a time";
    Completer<> first = *script.hold;
    script.hold.reset();
    first.complete();
    test::drainEvents();
    EXPECT_EQ(script.passStarts, (QList<qint64>{0, 0}));
}

TEST_F(SyncEngineTest, AHangingDrainEndsItsPassAfterNinetySeconds)
{
    script.hold.emplace();
    engine->initialize();
    test::drainEvents();
    advance(89'999);
    EXPECT_EQ(script.passStarts.size(), 1);
    const Completer<> stuck = *script.hold; // the first drain keeps hanging
    script.hold.reset();
    advance(1);
    advance(1000);
    EXPECT_EQ(script.passStarts, (QList<qint64>{0, 91'000}));
}

TEST_F(SyncEngineTest, SentMessagesSignalOnlyForTheAccountThePassBeganWith)
{
    script.pending = false;
    script.sent = 1;
    engine->initialize();
    test::drainEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(script.resets, QList<bool>{false});

    script.generationAfterDrain = 1; // released during the next pass
    engine->onMessageQueued();
    test::drainEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(script.resets.size(), 1);
    EXPECT_EQ(script.uploadRuns, 1) << "no uploads for a released account";
}

TEST_F(SyncEngineTest, DisposeArmsNothingMore)
{
    engine->initialize();
    test::drainEvents();
    engine->dispose();
    EXPECT_EQ(clock.pendingTimers(), 0);
    engine->onMessageQueued();
    advance(5000);
    EXPECT_EQ(script.passStarts.size(), 1);
    EXPECT_TRUE(SyncEngine::shouldUnpark(clock.now(), std::nullopt));
    EXPECT_FALSE(SyncEngine::shouldUnpark(clock.now(), clock.now()));
}

// The next account reuses a disposed engine: the pass running at the dispose stops at its next
// step (no sends, uploads or signal for the old account), and initialize() starts a pass of its
// own at once, with the retry steps from the start.
TEST_F(SyncEngineTest, AfterDisposeThePassUnderWayStopsAndTheNextUseStartsAfresh)
{
    script.pending = true;
    engine->initialize();
    test::drainEvents();
    advance(1000);
    advance(1000); // two retries: the next would wait 2 s
    ASSERT_EQ(script.passStarts, (QList<qint64>{0, 1000, 2000}));

    script.sent = 1;
    script.hold.emplace();
    advance(2000); // a pass starts and holds in its first stage
    ASSERT_EQ(script.passStarts.size(), 4);
    Completer<> held = *script.hold;
    script.hold.reset();
    engine->dispose();
    engine->initialize();
    test::drainEvents();
    EXPECT_EQ(script.passStarts.size(), 5) << "the new use does not wait for the old pass";
    const int uploadsBefore = script.uploadRuns;
    const int changesBefore = changes;
    held.complete();
    test::drainEvents();
    EXPECT_EQ(script.uploadRuns, uploadsBefore) << "the old pass stopped at its next step";
    EXPECT_EQ(changes, changesBefore);
    // The new use retries after 1 s again, not 2 s.
    advance(1000);
    EXPECT_EQ(script.passStarts.size(), 6);
}

// A sign-out disposes the engine while its pass asks what is pending, then closes the database:
// the stages after the one under way are not asked (they would read the closed database).
TEST_F(SyncEngineTest, APendingCheckUnderWayAtTheDisposeAsksNoFurtherStage)
{
    script.pending = false;
    script.pendingHold.emplace();
    engine->initialize();
    test::drainEvents();
    ASSERT_EQ(script.passStarts.size(), 1);
    ASSERT_EQ(script.messagesAsked, 0) << "the pass waits in the uploads' check";
    Completer<> held = *script.pendingHold;
    script.pendingHold.reset();
    engine->dispose();
    held.complete();
    test::drainEvents();
    EXPECT_EQ(script.messagesAsked, 0);

    // Not disposed, the same check goes on to the messages.
    engine->initialize();
    test::drainEvents();
    EXPECT_EQ(script.messagesAsked, 1);
}

// The account's reset runs three queue resets one after another; a session that ends between two
// leaves the rest undone instead of reaching its gone queues (under ASan: nothing freed is read).
TEST(SyncEngineStagesTest, TheAccountsResetStopsOnceItsCacheIsGone)
{
    QTemporaryDir dir;
    auto database = std::make_unique<ChatDatabaseHelper>([file = dir.filePath(QStringLiteral("chat.db"))] { return file; });
    test::waitForTask(database->database());
    const SyncEngine::Stages stages = SyncEngine::stagesOver(nullptr, nullptr, nullptr, database.get(), nullptr);
    auto reset = stages.resetStuck(true);
    database.reset();
    test::waitForTask(std::move(reset));
    EXPECT_EQ(test::openFilesUnder(dir.path()), QStringList{}) << "the reset kept the gone cache's file open";
}

} // namespace
} // namespace tolvik
