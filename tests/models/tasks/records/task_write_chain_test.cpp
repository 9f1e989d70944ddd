#include "models/tasks/records/task_write_chain.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QHash>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tolvik {
namespace {

using test::drainEvents;
using test::FakeClock;
using test::waitForTask;

TaskPatchMap chainPatch(std::initializer_list<std::pair<const char*, Json>> entries)
{
    TaskPatchMap patch;
    for (const auto& [key, value] : entries)
        patch.set(QString::fromUtf8(key), value);
    return patch;
}

// The JSON value of a patch entry; a JSON null marks a missing key.
Json chainValue(const TaskPatchMap& patch, const char* key)
{
    const TaskPatchValue* value = patch.find(QString::fromUtf8(key));
    if (!value)
        return Json("<missing>");
    return std::get<Json>(*value);
}

class ChainMemoryEtags final : public TaskEtagStore
{
public:
    std::optional<QString> etagFor(const QString& taskId) const override
    {
        if (const auto it = etags.constFind(taskId); it != etags.constEnd())
            return *it;
        return std::nullopt;
    }
    QString writeEtag(const QString& taskId, const QString& etag) override
    {
        etags.insert(taskId, etag);
        return etag;
    }
    std::optional<QString> forgetEtag(const QString& taskId) override
    {
        if (!etags.contains(taskId))
            return std::nullopt;
        return etags.take(taskId);
    }
    void clearEtags() override { etags.clear(); }

    QHash<QString, QString> etags;
};

// One PUT the chain made; the test answers it.
struct ChainSent
{
    QString taskId;
    TaskPatchMap fields;
    std::optional<QString> etag;
    Completer<TaskSendOutcome> answer;
};

TaskSendOutcome chainOutcome(TaskSendStatus status, std::optional<QString> etag = std::nullopt,
                             std::optional<QString> message = std::nullopt)
{
    TaskSendOutcome outcome;
    outcome.status = status;
    outcome.etag = std::move(etag);
    outcome.message = std::move(message);
    return outcome;
}

// A store in miniature: local fields per task, a reload that takes the "server" copy, and a replay
// that sends a failure's fields again through the chain.
class TaskWriteChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chain = std::make_unique<TaskWriteChain>(
            taskSchedulerDelay(clock), etags, [this](const QString& id) { return creating.contains(id); },
            [this](TaskSyncFailure failure) { return replay(std::move(failure)); },
            [this](const QString& id) { return reconcile(id); },
            [this](const QString& id, const TaskPatchMap& fields, const std::optional<QString>& etag) {
                auto sentPatch = std::make_shared<ChainSent>();
                sentPatch->taskId = id;
                sentPatch->fields = fields;
                sentPatch->etag = etag;
                sent.append(sentPatch);
                return sentPatch->answer.task();
            });
        chain->setScopeKey(QStringLiteral("u1:w1"));
    }

    QCoro::Task<void> reconcile(QString id)
    {
        reconciled.append(id);
        // Like the store: a field an unsettled write owns keeps its local value.
        for (const auto& [key, value] : server.value(id)) {
            if (!chain->writers().hasWriter(id, key))
                local[id].set(key, value);
        }
        co_return;
    }

    QCoro::Task<void> replay(TaskSyncFailure failure)
    {
        replayed.append(failure);
        results.append(co_await edit(failure.taskId, failure.fields));
    }

    // The store's optimistic edit: apply locally, remember what it replaced, queue the send.
    QCoro::Task<TaskWriteResult> edit(const QString& id, const TaskPatchMap& fields, bool silent = false)
    {
        const TaskPatchMap before = applyLocal(id, fields);
        return chain->enqueueUpdate(
            id, fields, before, [this, id](const TaskPatchMap& again) { return applyLocal(id, again); }, silent);
    }

    TaskPatchMap applyLocal(const QString& id, const TaskPatchMap& fields)
    {
        TaskPatchMap replaced;
        for (const auto& [key, value] : fields) {
            const TaskPatchValue* current = local[id].find(key);
            replaced.set(key, current ? *current : TaskPatchValue(Json(nullptr)));
            local[id].set(key, value);
        }
        return replaced;
    }

    void applyRollback(const RollbackPlan& plan)
    {
        for (const auto& [key, value] : plan.restore)
            local[plan.taskId].set(key, value);
    }

    void answer(int index, TaskSendOutcome outcome)
    {
        ASSERT_LT(index, sent.size());
        sent[index]->answer.complete(std::move(outcome));
        drainEvents();
    }

    FakeClock clock;
    ChainMemoryEtags etags;
    QSet<QString> creating;
    QHash<QString, TaskPatchMap> local;
    QHash<QString, TaskPatchMap> server;
    QList<std::shared_ptr<ChainSent>> sent;
    QStringList reconciled;
    QList<TaskSyncFailure> replayed;
    QList<TaskWriteResult> results;
    std::unique_ptr<TaskWriteChain> chain;
};

const QString kChainTaskA = QStringLiteral("task-a");
const QString kChainTaskB = QStringLiteral("task-b");

TEST_F(TaskWriteChainTest, EditsOfOneTurnGoOutAsOnePutWithOneSharedResult)
{
    local[kChainTaskA] = chainPatch({{"title", "old"}, {"description", ""}});
    auto first = edit(kChainTaskA, chainPatch({{"title", "one"}}));
    auto second = edit(kChainTaskA, chainPatch({{"description", "notes"}}), true);
    auto third = edit(kChainTaskA, chainPatch({{"title", "two"}}));
    EXPECT_TRUE(sent.isEmpty()) << "nothing is sent inside the turn that edits";
    EXPECT_TRUE(chain->hasQueuedUpdate(kChainTaskA));
    EXPECT_FALSE(chain->queuedUpdateIsSilent(kChainTaskA)) << "one loud edit makes the merged update loud";

    drainEvents();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(chain->hasQueuedUpdate(kChainTaskA));
    EXPECT_EQ(sent[0]->fields.keys(), (QStringList{QStringLiteral("title"), QStringLiteral("description")}));
    EXPECT_EQ(chainValue(sent[0]->fields, "title"), Json("two"));
    EXPECT_EQ(chainValue(sent[0]->fields, "description"), Json("notes"));
    EXPECT_FALSE(sent[0]->etag.has_value());

    answer(0, chainOutcome(TaskSendStatus::ok, QStringLiteral("e2")));
    for (auto* task : {&first, &second, &third}) {
        const TaskWriteResult result = waitForTask(std::move(*task), 1000);
        EXPECT_EQ(result.status, TaskWriteStatus::ok);
        EXPECT_FALSE(result.scopeChanged);
        EXPECT_EQ(result.etag, QStringLiteral("e2"));
        EXPECT_FALSE(result.rollback.has_value());
    }
    EXPECT_EQ(etags.etagFor(kChainTaskA), QStringLiteral("e2"));
    EXPECT_TRUE(chain->writers().fieldsOwned(kChainTaskA).isEmpty());

    // The next edit carries the stored ETag.
    auto next = edit(kChainTaskA, chainPatch({{"title", "three"}}));
    drainEvents();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]->etag, QStringLiteral("e2"));
    answer(1, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(waitForTask(std::move(next), 1000).status, TaskWriteStatus::ok);
}

// Edit A (title) is on its way when edit B is queued; A fails.
TEST_F(TaskWriteChainTest, AFailedSendUndoesOnlyTheFieldsNoLaterEditOwns)
{
    struct Case
    {
        const char* laterField;
        Json expectedTitle; // after A's rollback is applied
        bool titleRestored;
    };
    const Case cases[] = {
        {"title", Json("B"), false},      // B wrote the title again: it keeps B's value
        {"description", Json("orig"), true}, // B wrote something else: the title goes back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laterField);
        SetUp();
        sent.clear();
        local[kChainTaskA] = chainPatch({{"title", "orig"}, {"description", "d0"}});
        auto editA = edit(kChainTaskA, chainPatch({{"title", "A"}}));
        drainEvents();
        ASSERT_EQ(sent.size(), 1);
        auto editB = edit(kChainTaskA, chainPatch({{c.laterField, "B"}}));
        EXPECT_TRUE(chain->hasQueuedUpdate(kChainTaskA));
        drainEvents();
        EXPECT_EQ(sent.size(), 1) << "B waits for A";

        answer(0, chainOutcome(TaskSendStatus::failed));
        const TaskWriteResult resultA = waitForTask(std::move(editA), 1000);
        EXPECT_EQ(resultA.status, TaskWriteStatus::failed);
        EXPECT_EQ(resultA.message, QStringLiteral("Failed to update task"));
        ASSERT_TRUE(resultA.rollback.has_value());
        EXPECT_EQ(resultA.rollback->taskId, kChainTaskA);
        EXPECT_EQ(resultA.rollback->restore.contains(QStringLiteral("title")), c.titleRestored);
        applyRollback(*resultA.rollback);
        EXPECT_EQ(chainValue(local[kChainTaskA], "title"), c.expectedTitle);
        EXPECT_EQ(chainValue(local[kChainTaskA], c.laterField), Json("B"));
        EXPECT_TRUE(chain->writers().hasWriter(kChainTaskA, QString::fromUtf8(c.laterField)));

        ASSERT_EQ(sent.size(), 2) << "B is sent after A";
        EXPECT_EQ(chainValue(sent[1]->fields, c.laterField), Json("B"));
        answer(1, chainOutcome(TaskSendStatus::ok));
        EXPECT_EQ(waitForTask(std::move(editB), 1000).status, TaskWriteStatus::ok);
        EXPECT_TRUE(chain->writers().fieldsOwned(kChainTaskA).isEmpty());
        EXPECT_FALSE(chain->failures()[kChainTaskA].has_value()) << "B's success clears A's failure";
    }
}

// A (title, position) fails while B (title) is still on its way a second later: the retry of A
// must not put A's older title over B's.
TEST_F(TaskWriteChainTest, ARetryResendsOnlyTheFieldsNoLaterEditTookOver)
{
    local[kChainTaskA] = chainPatch({{"title", "orig"}, {"position", 1}});
    auto editA = edit(kChainTaskA, chainPatch({{"title", "A"}, {"position", 2}}));
    drainEvents();
    auto editB = edit(kChainTaskA, chainPatch({{"title", "B"}}));
    answer(0, chainOutcome(TaskSendStatus::failed));
    const TaskWriteResult failed = waitForTask(std::move(editA), 1000);
    applyRollback(*failed.rollback);
    ASSERT_EQ(sent.size(), 2);
    const auto failure = chain->failures()[kChainTaskA];
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->fields.keys(), QStringList{QStringLiteral("position")});

    clock.advanceMs(1000);
    drainEvents();
    ASSERT_EQ(replayed.size(), 1);
    answer(1, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(waitForTask(std::move(editB), 1000).status, TaskWriteStatus::ok);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2]->fields.keys(), QStringList{QStringLiteral("position")});
    answer(2, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(chainValue(local[kChainTaskA], "title"), Json("B"));
    EXPECT_EQ(chainValue(local[kChainTaskA], "position"), Json(2));
}

TEST_F(TaskWriteChainTest, ASucceededSendLeavesALaterEditsMarkInPlace)
{
    local[kChainTaskA] = chainPatch({{"title", "orig"}});
    auto editA = edit(kChainTaskA, chainPatch({{"title", "A"}}));
    drainEvents();
    auto editB = edit(kChainTaskA, chainPatch({{"title", "B"}}));
    answer(0, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(waitForTask(std::move(editA), 1000).status, TaskWriteStatus::ok);
    EXPECT_TRUE(chain->writers().hasWriter(kChainTaskA, QStringLiteral("title"))) << "B still owns the title";
    ASSERT_EQ(sent.size(), 2);
    answer(1, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(waitForTask(std::move(editB), 1000).status, TaskWriteStatus::ok);
    EXPECT_FALSE(chain->writers().hasWriter(kChainTaskA, QStringLiteral("title")));
}

TEST_F(TaskWriteChainTest, AConflictIsReplayedOnceOverTheFreshCopy)
{
    etags.writeEtag(kChainTaskA, QStringLiteral("e1"));
    local[kChainTaskA] = chainPatch({{"title", "orig"}});
    server[kChainTaskA] = chainPatch({{"title", "server"}});
    auto write = edit(kChainTaskA, chainPatch({{"title", "mine"}}));
    drainEvents();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]->etag, QStringLiteral("e1"));

    answer(0, chainOutcome(TaskSendStatus::conflict, QStringLiteral("e2")));
    EXPECT_EQ(reconciled, QStringList{kChainTaskA});
    EXPECT_EQ(chainValue(local[kChainTaskA], "title"), Json("mine")) << "the edit is laid over the fresh copy";
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]->etag, QStringLiteral("e2"));
    EXPECT_EQ(chainValue(sent[1]->fields, "title"), Json("mine"));

    answer(1, chainOutcome(TaskSendStatus::ok, QStringLiteral("e3")));
    const TaskWriteResult result = waitForTask(std::move(write), 1000);
    EXPECT_EQ(result.status, TaskWriteStatus::ok);
    EXPECT_EQ(etags.etagFor(kChainTaskA), QStringLiteral("e3"));
    EXPECT_TRUE(chain->writers().fieldsOwned(kChainTaskA).isEmpty()) << "the replay's own mark settles too";
}

// A (title) conflicts while B (title) waits behind it: the replay sends A again but leaves B's
// local value and B's ownership of the title alone.
TEST_F(TaskWriteChainTest, AConflictReplayDoesNotTakeBackAFieldALaterEditOwns)
{
    local[kChainTaskA] = chainPatch({{"title", "orig"}, {"position", 1}});
    server[kChainTaskA] = chainPatch({{"title", "server"}, {"position", 5}});
    auto editA = edit(kChainTaskA, chainPatch({{"title", "A"}, {"position", 2}}));
    drainEvents();
    auto editB = edit(kChainTaskA, chainPatch({{"title", "B"}}));

    answer(0, chainOutcome(TaskSendStatus::conflict, QStringLiteral("e2")));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(chainValue(sent[1]->fields, "title"), Json("A")) << "the replay sends the whole edit";
    EXPECT_EQ(chainValue(local[kChainTaskA], "title"), Json("B"));
    EXPECT_EQ(chainValue(local[kChainTaskA], "position"), Json(2)) << "A's own field is laid over the fresh copy";

    answer(1, chainOutcome(TaskSendStatus::ok, QStringLiteral("e3")));
    EXPECT_EQ(waitForTask(std::move(editA), 1000).status, TaskWriteStatus::ok);
    EXPECT_TRUE(chain->writers().hasWriter(kChainTaskA, QStringLiteral("title"))) << "B still owns the title";
    EXPECT_FALSE(chain->writers().hasWriter(kChainTaskA, QStringLiteral("position")));

    ASSERT_EQ(sent.size(), 3);
    answer(2, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(waitForTask(std::move(editB), 1000).status, TaskWriteStatus::ok);
    EXPECT_EQ(chainValue(local[kChainTaskA], "title"), Json("B")) << "the screen shows what the server holds";
    EXPECT_TRUE(chain->writers().fieldsOwned(kChainTaskA).isEmpty());
}

TEST_F(TaskWriteChainTest, ASecondConflictRollsBackRecordsTheFailureAndRetriesAfterOneSecond)
{
    etags.writeEtag(kChainTaskA, QStringLiteral("e1"));
    local[kChainTaskA] = chainPatch({{"title", "orig"}});
    server[kChainTaskA] = chainPatch({{"title", "server"}});
    auto write = edit(kChainTaskA, chainPatch({{"title", "mine"}}));
    drainEvents();
    answer(0, chainOutcome(TaskSendStatus::conflict, QStringLiteral("e2")));
    ASSERT_EQ(sent.size(), 2);
    answer(1, chainOutcome(TaskSendStatus::conflict, QStringLiteral("e3")));
    EXPECT_EQ(sent.size(), 2) << "there is no third send";

    const TaskWriteResult result = waitForTask(std::move(write), 1000);
    EXPECT_EQ(result.status, TaskWriteStatus::conflict);
    EXPECT_EQ(result.message, QStringLiteral("This task changed elsewhere — reloaded. Reapply your edit."));
    ASSERT_TRUE(result.rollback.has_value());
    EXPECT_FALSE(result.rollback->isEmpty());
    EXPECT_FALSE(chain->writers().hasWriter(kChainTaskA, QStringLiteral("title")));
    EXPECT_EQ(etags.etagFor(kChainTaskA), QStringLiteral("e3"));
    EXPECT_EQ(reconciled.size(), 2) << "reloaded for the replay, then again in the background";

    const auto failure = chain->failures()[kChainTaskA];
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, TaskSyncFailureKind::update);
    EXPECT_EQ(failure->message, *result.message);
    EXPECT_EQ(chainValue(failure->fields, "title"), Json("mine"));

    clock.advanceMs(999);
    drainEvents();
    EXPECT_TRUE(replayed.isEmpty());
    clock.advanceMs(1);
    drainEvents();
    ASSERT_EQ(replayed.size(), 1);
    EXPECT_FALSE(chain->failures()[kChainTaskA].has_value()) << "a replay takes the failure out first";
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2]->etag, QStringLiteral("e3"));
    EXPECT_EQ(chainValue(sent[2]->fields, "title"), Json("mine"));
    answer(2, chainOutcome(TaskSendStatus::ok));
    EXPECT_FALSE(chain->failures()[kChainTaskA].has_value());
}

TEST_F(TaskWriteChainTest, AFailedWriteIsRetriedAfterOneThreeAndEightSecondsThenStays)
{
    local[kChainTaskA] = chainPatch({{"title", "orig"}});
    auto write = edit(kChainTaskA, chainPatch({{"title", "mine"}}));
    drainEvents();
    answer(0, chainOutcome(TaskSendStatus::failed, std::nullopt, QStringLiteral("boom")));
    EXPECT_EQ(waitForTask(std::move(write), 1000).message, QStringLiteral("boom"));

    const qint64 waits[] = {1000, 3000, 8000};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        clock.advanceMs(waits[i] - 1);
        drainEvents();
        EXPECT_EQ(sent.size(), i + 1) << "not yet";
        clock.advanceMs(1);
        drainEvents();
        ASSERT_EQ(sent.size(), i + 2);
        EXPECT_EQ(chain->failures().attempts(kChainTaskA), i + 1) << "a replay does not reset the count";
        answer(i + 1, chainOutcome(TaskSendStatus::failed, std::nullopt, QStringLiteral("boom")));
    }
    clock.advanceMs(60000);
    drainEvents();
    EXPECT_EQ(sent.size(), 4) << "three automatic retries at most";
    const auto failure = chain->failures()[kChainTaskA];
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, QStringLiteral("boom"));
    EXPECT_EQ(chainValue(failure->fields, "title"), Json("mine"));

    // The user's retry still goes out, and its success clears the record.
    chain->failures().retry(kChainTaskA);
    drainEvents();
    ASSERT_EQ(sent.size(), 5);
    answer(4, chainOutcome(TaskSendStatus::ok));
    EXPECT_FALSE(chain->failures()[kChainTaskA].has_value());
    EXPECT_EQ(chain->failures().attempts(kChainTaskA), 0);
}

TEST_F(TaskWriteChainTest, RefusalsMissingTasksAndAnUnreachableTrackerEndAsTheyShould)
{
    struct Case
    {
        const char* name;
        TaskSendOutcome outcome;
        bool creating;
        TaskWriteStatus status;
        QString message;
        bool rollback;
        std::optional<TaskSyncFailureKind> failure;
        bool reconciles;
        bool retries;
    };
    const Case cases[] = {
        {"refused with text", chainOutcome(TaskSendStatus::denied, std::nullopt, QStringLiteral("Mirrored")), false,
         TaskWriteStatus::denied, QStringLiteral("Mirrored"), true, TaskSyncFailureKind::failed, true, false},
        {"refused", chainOutcome(TaskSendStatus::denied), false, TaskWriteStatus::denied,
         QStringLiteral("You can't edit this task"), true, TaskSyncFailureKind::failed, true, false},
        {"tracker unreachable", chainOutcome(TaskSendStatus::unavailable), false, TaskWriteStatus::unavailable,
         QStringLiteral("Failed to update task"), true, TaskSyncFailureKind::update, true, false},
        {"gone", chainOutcome(TaskSendStatus::notFound), false, TaskWriteStatus::failed,
         QStringLiteral("Failed to update task"), true, TaskSyncFailureKind::failed, false, false},
        {"not created yet", chainOutcome(TaskSendStatus::notFound), true, TaskWriteStatus::failed,
         QStringLiteral("Failed to update task"), false, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sent.clear();
        reconciled.clear();
        creating.clear();
        if (c.creating)
            creating.insert(kChainTaskA);
        local[kChainTaskA] = chainPatch({{"title", "orig"}});
        auto write = edit(kChainTaskA, chainPatch({{"title", "mine"}}));
        drainEvents();
        answer(0, c.outcome);
        const TaskWriteResult result = waitForTask(std::move(write), 1000);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.rollback.has_value(), c.rollback);
        if (c.rollback) {
            EXPECT_EQ(chainValue(result.rollback->restore, "title"), Json("orig"));
        }
        EXPECT_EQ(chain->writers().hasWriter(kChainTaskA, QStringLiteral("title")), !c.rollback);
        const auto failure = chain->failures()[kChainTaskA];
        EXPECT_EQ(failure.has_value(), c.failure.has_value());
        if (failure && c.failure) {
            EXPECT_EQ(failure->kind, *c.failure);
            EXPECT_EQ(failure->message, c.message);
        }
        EXPECT_EQ(reconciled.size(), c.reconciles ? 1 : 0);

        clock.advanceMs(20000);
        drainEvents();
        EXPECT_EQ(sent.size(), 1) << "none of these is retried on its own";
        chain->failures().retry(kChainTaskA);
        drainEvents();
        const bool replayable = c.failure == TaskSyncFailureKind::update;
        EXPECT_EQ(sent.size(), replayable ? 2 : 1) << "a final failure is not replayed by a retry either";
        if (replayable) {
            answer(1, chainOutcome(TaskSendStatus::ok));
        }
    }
}

TEST_F(TaskWriteChainTest, ASendThatThrowsEndsAsAFailedWrite)
{
    TaskWriteChain throwing(
        taskSchedulerDelay(clock), etags, [](const QString&) { return false; },
        [](TaskSyncFailure) -> QCoro::Task<void> { co_return; },
        [](const QString&) -> QCoro::Task<void> { co_return; },
        [](const QString&, const TaskPatchMap&, const std::optional<QString>&) -> QCoro::Task<TaskSendOutcome> {
            throw std::runtime_error("socket closed");
        });
    auto write = throwing.enqueueUpdate(kChainTaskA, chainPatch({{"title", "x"}}), chainPatch({{"title", "y"}}),
                                        [](const TaskPatchMap&) { return TaskPatchMap{}; });
    const TaskWriteResult result = waitForTask(std::move(write), 1000);
    EXPECT_EQ(result.status, TaskWriteStatus::failed);
    EXPECT_EQ(result.message, QStringLiteral("Failed to update task"));
    EXPECT_TRUE(throwing.failures()[kChainTaskA].has_value());
}

TEST_F(TaskWriteChainTest, AWorkspaceSwitchDuringAPutMakesItStaleAndFreesTheTasksNextEdit)
{
    etags.writeEtag(kChainTaskA, QStringLiteral("e1"));
    local[kChainTaskA] = chainPatch({{"title", "orig"}});
    auto before = edit(kChainTaskA, chainPatch({{"title", "old scope"}}));
    auto queued = edit(kChainTaskB, chainPatch({{"title", "never sent"}}));
    drainEvents();
    ASSERT_EQ(sent.size(), 2);
    auto behindOld = edit(kChainTaskB, chainPatch({{"title", "queued behind"}}));

    chain->bumpEpoch();
    chain->setScopeKey(QStringLiteral("u1:w2"));
    EXPECT_FALSE(etags.etagFor(kChainTaskA).has_value()) << "the ETags belong to the old scope";
    EXPECT_FALSE(chain->hasQueuedUpdate(kChainTaskB));

    auto after = edit(kChainTaskA, chainPatch({{"title", "new scope"}}));
    drainEvents();
    ASSERT_EQ(sent.size(), 3) << "the new edit does not wait for the old PUT";
    EXPECT_EQ(chainValue(sent[2]->fields, "title"), Json("new scope"));
    EXPECT_FALSE(sent[2]->etag.has_value());

    answer(0, chainOutcome(TaskSendStatus::failed));
    const TaskWriteResult stale = waitForTask(std::move(before), 1000);
    EXPECT_EQ(stale.status, TaskWriteStatus::stale);
    EXPECT_TRUE(stale.scopeChanged);
    EXPECT_FALSE(stale.rollback.has_value());
    EXPECT_FALSE(chain->failures()[kChainTaskA].has_value());
    EXPECT_TRUE(chain->writers().hasWriter(kChainTaskA, QStringLiteral("title"))) << "the new edit's mark stays";

    answer(1, chainOutcome(TaskSendStatus::ok, QStringLiteral("old")));
    const TaskWriteResult landed = waitForTask(std::move(queued), 1000);
    EXPECT_EQ(landed.status, TaskWriteStatus::ok);
    EXPECT_TRUE(landed.scopeChanged);
    EXPECT_FALSE(etags.etagFor(kChainTaskB).has_value()) << "an old scope's answer stores no ETag";
    const TaskWriteResult dropped = waitForTask(std::move(behindOld), 1000);
    EXPECT_EQ(dropped.status, TaskWriteStatus::stale);
    EXPECT_EQ(sent.size(), 3) << "the edit queued under the old scope is never sent";

    answer(2, chainOutcome(TaskSendStatus::ok));
    EXPECT_EQ(waitForTask(std::move(after), 1000).status, TaskWriteStatus::ok);
}

TEST_F(TaskWriteChainTest, WritesOfAChainTornDownMidWayEndStale)
{
    local[kChainTaskA] = chainPatch({{"title", "orig"}});
    auto inFlight = edit(kChainTaskA, chainPatch({{"title", "sent"}}));
    drainEvents();
    ASSERT_EQ(sent.size(), 1);
    auto queued = edit(kChainTaskA, chainPatch({{"title", "queued"}}));
    auto notStarted = edit(kChainTaskB, chainPatch({{"title", "new"}}));

    chain.reset(); // the store signs out and goes away
    drainEvents();
    EXPECT_EQ(waitForTask(std::move(notStarted), 1000).status, TaskWriteStatus::stale);
    answer(0, chainOutcome(TaskSendStatus::failed));
    const TaskWriteResult landed = waitForTask(std::move(inFlight), 1000);
    EXPECT_EQ(landed.status, TaskWriteStatus::stale);
    EXPECT_TRUE(landed.scopeChanged);
    EXPECT_EQ(waitForTask(std::move(queued), 1000).status, TaskWriteStatus::stale);
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(TaskWriteChainTest, JobsOfOneTaskRunInOrderAndJobsOfOthersSideBySide)
{
    QStringList log;
    Completer<void> firstGate;
    auto first = chain->enqueue<int>(
        kChainTaskA,
        [&log, firstGate](const TaskWriteScope&) -> QCoro::Task<int> {
            log.append(QStringLiteral("a1 start"));
            co_await firstGate.task();
            log.append(QStringLiteral("a1 end"));
            co_return 1;
        },
        -1);
    auto failing = chain->enqueue<int>(
        kChainTaskA,
        [&log](const TaskWriteScope&) -> int {
            log.append(QStringLiteral("a2"));
            throw std::runtime_error("job failed");
        },
        -1);
    auto third = chain->enqueue<int>(
        kChainTaskA,
        [&log](const TaskWriteScope&) {
            log.append(QStringLiteral("a3"));
            return 3;
        },
        -1);
    auto other = chain->enqueue<int>(
        kChainTaskB,
        [&log](const TaskWriteScope&) {
            log.append(QStringLiteral("b1"));
            return 4;
        },
        -1);
    EXPECT_TRUE(log.isEmpty()) << "no job starts inside enqueue";
    drainEvents();
    EXPECT_EQ(log, (QStringList{QStringLiteral("a1 start"), QStringLiteral("b1")}));
    EXPECT_EQ(waitForTask(std::move(other), 1000), 4);

    firstGate.complete();
    drainEvents();
    EXPECT_EQ(waitForTask(std::move(first), 1000), 1);
    EXPECT_THROW(waitForTask(std::move(failing), 1000), std::runtime_error) << "the error reaches its caller";
    EXPECT_EQ(waitForTask(std::move(third), 1000), 3) << "and the next job still runs";
    EXPECT_EQ(log, (QStringList{QStringLiteral("a1 start"), QStringLiteral("b1"), QStringLiteral("a1 end"),
                                QStringLiteral("a2"), QStringLiteral("a3")}));

    // A job whose scope went away before its turn gives the stale value without running.
    auto dropped = chain->enqueue<int>(
        kChainTaskA,
        [&log](const TaskWriteScope&) {
            log.append(QStringLiteral("dropped"));
            return 5;
        },
        -1);
    chain->setScopeKey(QStringLiteral("u2:w1"));
    EXPECT_EQ(waitForTask(std::move(dropped), 1000), -1);
    EXPECT_FALSE(log.contains(QStringLiteral("dropped")));
}

TEST_F(TaskWriteChainTest, ScopesGoStaleOnAnEpochOrAKeyChange)
{
    const TaskWriteScope current = chain->scope();
    EXPECT_EQ(current, (TaskWriteScope{0, QStringLiteral("u1:w1")}));
    EXPECT_FALSE(chain->isStale(current));
    EXPECT_FALSE(chain->isStale(TaskWriteScope{0, std::nullopt})) << "a scope without a key goes by its epoch";
    EXPECT_TRUE(chain->isStale(TaskWriteScope{0, QStringLiteral("u1:w2")}));
    chain->bumpEpoch();
    EXPECT_EQ(chain->epoch(), 1);
    EXPECT_TRUE(chain->isStale(current));
    EXPECT_TRUE(chain->isStale(TaskWriteScope{0, std::nullopt}));
}

TEST(TaskFieldWritersTest, AFailedEditOverAnUnconfirmedValueRefetchesIt)
{
    TaskFieldWriters writers;
    const QString id = QStringLiteral("t");
    const TaskPatch a = writers.record(id, chainPatch({{"title", "a"}}), chainPatch({{"title", "orig"}}));
    const TaskPatch b = writers.record(id, chainPatch({{"title", "b"}, {"position", 2}}),
                                       chainPatch({{"title", "a"}, {"position", 1}, {"extra", nullptr}}));
    EXPECT_EQ(a.sequence, 1);
    EXPECT_EQ(b.sequence, 2);
    EXPECT_EQ(b.fields, (QStringList{QStringLiteral("title"), QStringLiteral("position"), QStringLiteral("extra")}));
    EXPECT_EQ(b.inherited, QSet<QString>{QStringLiteral("title")});

    writers.settle({a});
    EXPECT_TRUE(writers.hasWriter(id, QStringLiteral("title"))) << "B owns the title, A's success leaves it";

    const RollbackPlan plan = writers.revert({b});
    EXPECT_EQ(plan.taskId, id);
    EXPECT_EQ(chainValue(plan.restore, "title"), Json("a"));
    EXPECT_EQ(chainValue(plan.restore, "position"), Json(1));
    EXPECT_EQ(plan.refetch, QStringList{QStringLiteral("title")}) << "A's value was never confirmed by B's send";
    EXPECT_TRUE(writers.fieldsOwned(id).isEmpty());

    // Nothing left to undo: a plan with the task id only; the sequence keeps counting.
    const RollbackPlan again = writers.revert({b});
    EXPECT_EQ(again.taskId, id);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(writers.revert({}).taskId.isEmpty());
    EXPECT_EQ(writers.record(id, chainPatch({{"title", "c"}}), {}).sequence, 3);
}

TEST(TaskFieldWritersTest, ASendOfSeveralEditsRestoresTheValueFromBeforeTheFirst)
{
    TaskFieldWriters writers;
    const QString id = QStringLiteral("t");
    const TaskPatch a = writers.record(id, chainPatch({{"title", "a"}}), chainPatch({{"title", "orig"}}));
    const TaskPatch b = writers.record(id, chainPatch({{"title", "b"}}), chainPatch({{"title", "a"}}));
    const RollbackPlan plan = writers.revert({a, b});
    EXPECT_EQ(chainValue(plan.restore, "title"), Json("orig"));
    EXPECT_TRUE(plan.refetch.isEmpty());

    const TaskPatch c = writers.record(id, chainPatch({{"title", "c"}}), chainPatch({{"title", "orig"}}));
    writers.forget(id);
    EXPECT_FALSE(writers.hasWriter(id, QStringLiteral("title")));
    EXPECT_TRUE(writers.revert({c}).isEmpty());
}

TEST(TaskSyncFailuresTest, RecordsMergeUpdatesAndKeepTheirPlace)
{
    FakeClock clock;
    QList<TaskSyncFailure> replayed;
    int changes = 0;
    int epoch = 0;
    TaskSyncFailures failures(
        taskSchedulerDelay(clock), [&epoch] { return epoch; },
        [&replayed](TaskSyncFailure failure) -> QCoro::Task<void> {
            replayed.append(failure);
            co_return;
        });
    failures.setOnChanged([&changes] { ++changes; });

    failures.recordUpdateFailure(QStringLiteral("t1"), chainPatch({{"title", "a"}, {"position", 1}}),
                                 QStringLiteral("first"), false);
    failures.recordDeleteFailure(QStringLiteral("t2"), QStringLiteral("gone"));
    failures.recordUpdateFailure(QStringLiteral("t1"), chainPatch({{"title", "b"}}), QStringLiteral("second"), false);
    EXPECT_EQ(changes, 3);
    QList<TaskSyncFailure> entries = failures.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].taskId, QStringLiteral("t1")) << "a replaced failure keeps its place";
    EXPECT_EQ(chainValue(entries[0].fields, "title"), Json("b"));
    EXPECT_EQ(chainValue(entries[0].fields, "position"), Json(1));

    failures.recordSaveError(QStringLiteral("t1"), QStringLiteral("saved later"));
    EXPECT_EQ(failures[QStringLiteral("t1")]->kind, TaskSyncFailureKind::update);
    EXPECT_EQ(failures[QStringLiteral("t1")]->message, QStringLiteral("saved later"));
    EXPECT_EQ(chainValue(failures[QStringLiteral("t1")]->fields, "title"), Json("b"));
    failures.recordSaveError(QStringLiteral("t1"), QStringLiteral("final"), true);
    EXPECT_EQ(failures[QStringLiteral("t1")]->kind, TaskSyncFailureKind::failed);
    EXPECT_TRUE(failures[QStringLiteral("t1")]->fields.isEmpty());

    // A create is retried; a retry scheduled under another epoch is dropped.
    failures.recordCreateFailure(QStringLiteral("t3"), Task{});
    EXPECT_EQ(failures[QStringLiteral("t3")]->message, QStringLiteral("Failed to create task"));
    failures.recordCreateFailure(QStringLiteral("t4"), Task{});
    epoch = 1;
    clock.advanceMs(1000);
    drainEvents();
    EXPECT_TRUE(replayed.isEmpty());
    failures.retry(QStringLiteral("t3"));
    ASSERT_EQ(replayed.size(), 1);
    EXPECT_EQ(replayed[0].kind, TaskSyncFailureKind::create);

    changes = 0;
    failures.clearAll();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(failures.entries().isEmpty());
    failures.clearAll();
    EXPECT_EQ(changes, 1) << "nothing changed, nobody told";
}

TEST(TaskSyncFailuresTest, ARetryWhoseWaitEndsAfterDisposalDoesNothing)
{
    FakeClock clock;
    int replays = 0;
    TaskSyncFailures failures(
        taskSchedulerDelay(clock), [] { return 0; },
        [&replays](TaskSyncFailure) -> QCoro::Task<void> {
            ++replays;
            co_return;
        });
    failures.recordUpdateFailure(QStringLiteral("t1"), chainPatch({{"title", "a"}}), QStringLiteral("x"));
    EXPECT_EQ(failures.attempts(QStringLiteral("t1")), 1);
    failures.dispose();
    EXPECT_TRUE(failures.entries().isEmpty());
    clock.advanceMs(1000);
    drainEvents();
    EXPECT_EQ(replays, 0);
    failures.recordUpdateFailure(QStringLiteral("t1"), chainPatch({{"title", "a"}}), QStringLiteral("x"));
    EXPECT_EQ(failures.attempts(QStringLiteral("t1")), 0) << "disposed failures schedule nothing";
}

TEST(ReadDetailWithBackoffTest, ReadsAgainOnTheBackoffUntilFoundOrGivenUp)
{
    struct Case
    {
        const char* name;
        int foundOnRead; // 0: never
        bool mayStillExist;
        int reads;
        qint64 lastReadAtMs;
        bool found;
    };
    const Case cases[] = {
        {"found on the third read", 3, true, 3, 1500, true},
        {"never found", 0, true, 5, 6500, false},
        {"gone for good", 0, false, 1, 0, false},
        {"found at once", 1, true, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        const Instant start = clock.now();
        QList<qint64> readAtMs;
        auto reading = readDetailWithBackoff(
            taskSchedulerDelay(clock), [&c] { return c.mayStillExist; },
            [&]() -> QCoro::Task<std::optional<QString>> {
                readAtMs.append(clock.now().millisSince(start));
                co_return readAtMs.size() == c.foundOnRead ? std::optional<QString>(QStringLiteral("task"))
                                                           : std::nullopt;
            });
        for (int i = 0; i < 20; ++i) {
            drainEvents();
            clock.advanceMs(500);
        }
        const std::optional<QString> value = waitForTask(std::move(reading), 1000);
        EXPECT_EQ(value.has_value(), c.found);
        ASSERT_EQ(readAtMs.size(), c.reads);
        EXPECT_EQ(readAtMs.last(), c.lastReadAtMs);
    }
}

} // namespace
} // namespace tolvik
