#include "core/tasks/entity_autosave.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

// A commit the test answers by hand: each call waits until released.
struct AutosaveCall
{
    AutosaveDraft draft;
    AutosaveChanges changes;
};

class AutosaveCommits
{
public:
    struct Gate
    {
        std::coroutine_handle<> waiter;
        bool open = false;
        AutosaveResult result;
    };
    // Awaited as a prvalue that points at its gate: GCC 12 copies an awaiter awaited by
    // reference, so one holding the waiter itself would record it in the copy.
    struct GateWait
    {
        Gate* gate;
        bool await_ready() const { return gate->open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiter = handle; }
        AutosaveResult await_resume() const { return gate->result; }
    };

    // Answers at once unless `hold` is set.
    bool hold = false;
    std::optional<AutosaveResult> answer;
    bool throws = false;
    std::vector<AutosaveCall> calls;
    std::vector<std::shared_ptr<Gate>> gates;

    EntityAutosaveController::Commit commit()
    {
        return [this](AutosaveDraft draft, AutosaveChanges changes) -> QCoro::Task<AutosaveResult> {
            calls.push_back({draft, changes});
            if (throws)
                throw std::runtime_error("store down");
            auto gate = std::make_shared<Gate>();
            gate->result = answer.value_or(AutosaveResult::success());
            gate->open = !hold;
            gates.push_back(gate);
            co_return co_await GateWait{gate.get()};
        };
    }

    void release(std::size_t index, AutosaveResult result = AutosaveResult::success())
    {
        auto gate = gates.at(index);
        gate->result = std::move(result);
        gate->open = true;
        if (gate->waiter)
            std::exchange(gate->waiter, nullptr).resume();
    }
};

class EntityAutosaveTest : public ::testing::Test
{
protected:
    EntityAutosaveTest() : controller(commits.commit(), clock)
    {
        QObject::connect(&controller, &EntityAutosaveController::stateChanged, &controller,
                         [this](const SaveState& state) { states.push_back(state.status); });
    }

    // The baseline of "t1": body "stored", title "Title".
    void loadStored(const QString& id = QStringLiteral("t1"))
    {
        controller.update(id, QStringLiteral("stored"), QStringLiteral("Title"), true);
    }

    test::FakeClock clock;
    AutosaveCommits commits;
    EntityAutosaveController controller;
    std::vector<SaveStatus> states;
};

TEST_F(EntityAutosaveTest, ChangesAPartKeepPostponingAndSendOnceTwoSecondsAfterTheLast)
{
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("a"), QStringLiteral("Title"), true);
    clock.advanceMs(1000);
    controller.update(QStringLiteral("t1"), QStringLiteral("ab"), QStringLiteral("Title"), true);
    clock.advanceMs(1000);
    controller.update(QStringLiteral("t1"), QStringLiteral("abc"), QStringLiteral("Title"), true);
    clock.advanceMs(1999);
    EXPECT_TRUE(commits.calls.empty());
    clock.advanceMs(1);
    ASSERT_EQ(commits.calls.size(), 1u);
    EXPECT_EQ(commits.calls[0].draft.content, QStringLiteral("abc"));
    EXPECT_EQ(commits.calls[0].changes, (AutosaveChanges{true, false}));
    EXPECT_EQ(states, (std::vector{SaveStatus::saving, SaveStatus::saved}));
    EXPECT_EQ(controller.savedDraft()->content, QStringLiteral("abc"));
    clock.advanceMs(2000);
    EXPECT_EQ(states.back(), SaveStatus::idle);
    EXPECT_EQ(commits.calls.size(), 1u);
}

TEST_F(EntityAutosaveTest, TheBaselineAndTypingBackToItNeverSave)
{
    loadStored();
    loadStored(); // the same text again schedules nothing
    EXPECT_EQ(clock.pendingTimers(), 0);
    controller.update(QStringLiteral("t1"), QStringLiteral("storedX"), QStringLiteral("Title"), true);
    clock.advanceMs(1500);
    controller.update(QStringLiteral("t1"), QStringLiteral("stored"), QStringLiteral("Title"), true);
    clock.advanceMs(5000);
    EXPECT_TRUE(commits.calls.empty());
    EXPECT_TRUE(states.empty());
    // Nothing differs from the stored text, so the keyboard save stores nothing either.
    test::waitForTask(controller.saveNow());
    EXPECT_TRUE(commits.calls.empty());
    EXPECT_TRUE(states.empty());
}

TEST_F(EntityAutosaveTest, AnEmptiedTitleIsNotSentWhileTheBodyOfTheSamePauseIs)
{
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("stored"), QString(), true);
    clock.advanceMs(2000);
    EXPECT_TRUE(commits.calls.empty()) << "an emptied title alone sends nothing";

    controller.update(QStringLiteral("t1"), QStringLiteral("new body"), QString(), true);
    clock.advanceMs(2000);
    ASSERT_EQ(commits.calls.size(), 1u);
    EXPECT_EQ(commits.calls[0].changes, (AutosaveChanges{true, false}));

    controller.update(QStringLiteral("t1"), QStringLiteral("new body"), QStringLiteral("Renamed"), true);
    clock.advanceMs(2000);
    ASSERT_EQ(commits.calls.size(), 2u);
    EXPECT_EQ(commits.calls[1].changes, (AutosaveChanges{false, true}));
}

TEST_F(EntityAutosaveTest, SwitchingEntitiesSendsThePreviousPendingDraftAtOnceUnderItsId)
{
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("edited"), QStringLiteral("Title"), true);
    controller.update(QStringLiteral("t2"), std::nullopt, std::nullopt, false);
    ASSERT_EQ(commits.calls.size(), 1u);
    EXPECT_EQ(commits.calls[0].draft.id, QStringLiteral("t1"));
    EXPECT_EQ(commits.calls[0].draft.content, QStringLiteral("edited"));
    // Nothing is compared or scheduled for t2 until its text is loaded; its first text is its baseline.
    clock.advanceMs(5000);
    controller.update(QStringLiteral("t2"), QStringLiteral("two"), QStringLiteral("Two"), true);
    clock.advanceMs(5000);
    EXPECT_EQ(commits.calls.size(), 1u);
    EXPECT_EQ(controller.savedDraft()->id, QStringLiteral("t2"));
}

TEST_F(EntityAutosaveTest, ASaveThatEndsAfterASwitchKeepsTheNewEntitysBaseline)
{
    commits.hold = true;
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("edited"), QStringLiteral("Title"), true);
    controller.update(QStringLiteral("t2"), QStringLiteral("two"), QStringLiteral("Two"), true);
    commits.release(0);
    EXPECT_EQ(controller.savedDraft(), (AutosaveDraft{QStringLiteral("t2"), QStringLiteral("two"), QStringLiteral("Two")}));
    EXPECT_EQ(controller.state().status, SaveStatus::saved);
}

TEST_F(EntityAutosaveTest, AResetDuringASaveLeavesIdleAndTheResetBaseline)
{
    commits.hold = true;
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("mine"), QStringLiteral("Title"), true);
    clock.advanceMs(2000);
    ASSERT_EQ(commits.calls.size(), 1u);
    const AutosaveDraft server{QStringLiteral("t1"), QStringLiteral("theirs"), QStringLiteral("Title")};
    controller.reset(server);
    EXPECT_EQ(controller.generation(), 1);
    commits.release(0, AutosaveResult::failure());
    EXPECT_EQ(controller.state(), SaveState::idle());
    EXPECT_EQ(controller.savedDraft(), server);
    EXPECT_FALSE(controller.failedDraft());
    EXPECT_EQ(states, (std::vector{SaveStatus::saving, SaveStatus::idle}));
}

TEST_F(EntityAutosaveTest, AFailureIsKeptForRetryAndTheNextChangeCarriesEveryDifference)
{
    loadStored();
    commits.throws = true;
    controller.update(QStringLiteral("t1"), QStringLiteral("body"), QStringLiteral("Title 2"), true);
    clock.advanceMs(2000);
    EXPECT_EQ(controller.state(), SaveState::error(QStringLiteral("Failed to save")));
    EXPECT_EQ(controller.savedDraft()->content, QStringLiteral("stored")) << "a failure keeps the baseline";

    commits.throws = false;
    commits.answer = AutosaveResult::failure(QStringLiteral("Offline"));
    test::waitForTask(controller.retry());
    ASSERT_EQ(commits.calls.size(), 2u);
    EXPECT_EQ(commits.calls[1].draft, commits.calls[0].draft);
    EXPECT_EQ(commits.calls[1].changes, (AutosaveChanges{true, true}));
    EXPECT_EQ(controller.state(), SaveState::error(QStringLiteral("Offline")));

    commits.answer.reset();
    test::waitForTask(controller.retry());
    EXPECT_EQ(controller.state().status, SaveStatus::saved);
    EXPECT_FALSE(controller.failedDraft());
    test::waitForTask(controller.retry()); // nothing failed: nothing sent
    EXPECT_EQ(commits.calls.size(), 3u);
}

TEST_F(EntityAutosaveTest, SavedFallsBackToIdleOnlyWhenNoOtherSendStarted)
{
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("one"), QStringLiteral("Title"), true);
    clock.advanceMs(2000);
    commits.hold = true;
    clock.advanceMs(1000);
    controller.update(QStringLiteral("t1"), QStringLiteral("two"), QStringLiteral("Title"), true);
    spawn(controller.flush(), "test flush");
    EXPECT_EQ(controller.state().status, SaveStatus::saving);
    clock.advanceMs(1500); // the first save's hold ends while the second is under way
    EXPECT_EQ(controller.state().status, SaveStatus::saving);
    commits.release(1);
    EXPECT_EQ(states, (std::vector{SaveStatus::saving, SaveStatus::saved, SaveStatus::saving, SaveStatus::saved}));
}

TEST_F(EntityAutosaveTest, DisposeRightAfterAnEditStillSendsItThenPublishesNothing)
{
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("last words"), QStringLiteral("Title"), true);
    test::waitForTask(controller.dispose());
    ASSERT_EQ(commits.calls.size(), 1u);
    EXPECT_EQ(commits.calls[0].draft.content, QStringLiteral("last words"));
    EXPECT_TRUE(controller.isDisposed());
    const std::size_t told = states.size();
    controller.update(QStringLiteral("t1"), QStringLiteral("later"), QStringLiteral("Title"), true);
    clock.advanceMs(10000);
    EXPECT_EQ(states.size(), told);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(EntityAutosaveTest, ACutOffControllerSendsNothingPendingAndASaveUnderWayArmsNoTimer)
{
    commits.hold = true;
    loadStored();
    controller.update(QStringLiteral("t1"), QStringLiteral("mine"), QStringLiteral("Title"), true);
    clock.advanceMs(2000);
    ASSERT_EQ(commits.calls.size(), 1u);
    // A second change waits on its pause when the owner goes.
    controller.update(QStringLiteral("t1"), QStringLiteral("mine, later"), QStringLiteral("Title"), true);
    const int armed = clock.pendingTimers();
    controller.cutOff();
    EXPECT_LT(clock.pendingTimers(), armed) << "its pause is cancelled";
    const std::vector<SaveStatus> before = states;
    commits.release(0);
    EXPECT_EQ(states, before) << "the late answer reports nothing";
    EXPECT_EQ(clock.pendingTimers(), 0) << "and arms no saved-state timer";
    clock.advanceMs(10000);
    EXPECT_EQ(commits.calls.size(), 1u) << "the pending change is not sent";
    controller.update(QStringLiteral("t1"), QStringLiteral("after"), QStringLiteral("Title"), true);
    clock.advanceMs(10000);
    EXPECT_EQ(commits.calls.size(), 1u);
}

// The process's scheduler standing in for one that may end first: the page that disposed its
// autosave has gone, and in a test the whole process (clock included) goes with the test.
class EndingScheduler final : public Scheduler
{
public:
    explicit EndingScheduler(Scheduler& inner) : _inner(inner) {}
    bool ended = false;
    int callsAfterEnd = 0;

    TimerHandle singleShot(qint64 delayMs, std::function<void()> callback) override
    {
        if (ended) {
            ++callsAfterEnd;
            return {};
        }
        return _inner.singleShot(delayMs, std::move(callback));
    }
    TimerHandle periodic(qint64 intervalMs, std::function<void()> callback) override
    {
        if (ended) {
            ++callsAfterEnd;
            return {};
        }
        return _inner.periodic(intervalMs, std::move(callback));
    }

private:
    Scheduler& _inner;
};

TEST_F(EntityAutosaveTest, ADisposedControllersLastSaveThatLandsAfterItsSchedulerEndedNeverReachesIt)
{
    for (const AutosaveResult& answer : {AutosaveResult::success(), AutosaveResult::failure()}) {
        EndingScheduler scheduler(clock);
        AutosaveCommits held;
        held.hold = true;
        EntityAutosaveController orphan(held.commit(), scheduler);
        orphan.update(QStringLiteral("t1"), QStringLiteral("stored"), QStringLiteral("Title"), true);
        orphan.update(QStringLiteral("t1"), QStringLiteral("last words"), QStringLiteral("Title"), true);
        bool disposed = false;
        spawn([](EntityAutosaveController& c, bool& done) -> QCoro::Task<void> {
            co_await c.dispose();
            done = true;
        }(orphan, disposed), "dispose");
        ASSERT_EQ(held.calls.size(), 1u) << "the last edit is sent at once";
        scheduler.ended = true;
        held.release(0, answer);
        EXPECT_TRUE(disposed);
        EXPECT_TRUE(orphan.isDisposed());
        EXPECT_EQ(scheduler.callsAfterEnd, 0) << "ok=" << answer.ok;
    }
}

TEST_F(EntityAutosaveTest, MarkSavedMovesTheBaselineWithoutPublishing)
{
    loadStored();
    controller.markSaved({QStringLiteral("t1"), QStringLiteral("by other means"), QStringLiteral("Title")});
    controller.update(QStringLiteral("t1"), QStringLiteral("by other means"), QStringLiteral("Title"), true);
    clock.advanceMs(3000);
    EXPECT_TRUE(commits.calls.empty());
    EXPECT_TRUE(states.empty());
}

} // namespace
} // namespace tolvik
