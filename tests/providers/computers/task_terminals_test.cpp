#include "providers/computers/task_terminals.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "services/computers/terminal_sessions_api.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "store.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json taskTerminalsRun(const QString& id, const std::optional<QString>& task, const char* status = "running",
                      const QString& userId = {})
{
    Json run{{"id", id.toStdString()},
             {"owning_task_id", task ? Json(task->toStdString()) : Json()},
             {"executions",
              Json::array({Json{{"id", QString(QStringLiteral("e-") + id).toStdString()},
                                {"execution_run_id", id.toStdString()},
                                {"kind", "terminal"},
                                {"status", status},
                                {"attempt", 1}}})}};
    if (!userId.isEmpty())
        run["created_by"] = userId.toStdString();
    return run;
}

QStringList taskTerminalsIds(const QList<TerminalRun>& runs)
{
    QStringList ids;
    for (const TerminalRun& run : runs)
        ids.append(run.id);
    return ids;
}

// Ada's store over the stand-in, with events and gateway openings the test sends.
class TaskTerminalsTest : public ::testing::Test
{
protected:
    TaskTerminalsTest()
    {
        user = ada.account().userId;
        TaskTerminalsDeps deps;
        deps.tokens = ada.credentials().currentToken;
        deps.userId = [this] { return std::optional<QString>(user); };
        deps.preferences = &prefs();
        deps.events = [this](std::function<void(InboxEvent)> sink) {
            eventSink = std::move(sink);
            return std::function<void()>([this] { eventSink = nullptr; });
        };
        deps.onConnect = [this](std::function<void()> opened) {
            openHook = std::move(opened);
            return std::function<void()>([this] { openHook = nullptr; });
        };
        store = std::make_unique<TaskTerminalsNotifier>(std::move(deps));
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    Preferences& prefs() { return process.context().preferences; }
    void putRun(const QString& id, const std::optional<QString>& task, const char* status = "running")
    {
        backend().store().putTerminalRun(user, taskTerminalsRun(id, task, status, user));
    }
    QString key(const char* task) const { return TaskTerminalsNotifier::cacheKey(user, QString::fromLatin1(task)); }
    QStringList shown(const char* task) const { return taskTerminalsIds(store->state().forTask(QString::fromLatin1(task))); }
    // Listings of one task, and shared listings.
    int ownListings() const { return countRunListings(true); }
    int sharedListings() const { return countRunListings(false); }
    int countRunListings(bool own) const
    {
        int count = 0;
        for (const devbackend::HttpRequest& request :
             const_cast<TaskTerminalsTest*>(this)->backend().requestsTo(QStringLiteral("/api/v1/runs"), "GET"))
            count += request.query.contains(QStringLiteral("owning_task_id")) == own ? 1 : 0;
        return count;
    }
    void event(const char* kind, const Json& data)
    {
        ASSERT_TRUE(eventSink) << "the store follows the computer events";
        InboxEvent inbox;
        inbox.kind = QString::fromLatin1(kind);
        inbox.data = data;
        eventSink(inbox);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString user;
    std::function<void(InboxEvent)> eventSink;
    std::function<void()> openHook;
    std::unique_ptr<TaskTerminalsNotifier> store;
};

TEST_F(TaskTerminalsTest, ACachedTaskShowsItsRunsBeforeAnyRequestAndTheFetchReplacesThemWhole)
{
    Json cachedList = Json::array({taskTerminalsRun(QStringLiteral("old"), QStringLiteral("t1"))});
    prefs().setString(key("t1"), toJsonString(cachedList));
    putRun(QStringLiteral("r1"), QStringLiteral("t1"));
    putRun(QStringLiteral("r2"), QStringLiteral("t1"));

    backend().holdAnswers("GET", QStringLiteral("/api/v1/runs"));
    QCoro::Task<void> loading = store->load(QStringLiteral("t1"));
    EXPECT_EQ(shown("t1"), QStringList{QStringLiteral("old")}) << "the cache, before any answer";
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    backend().stopHolding();
    test::waitForTask(std::move(loading));

    EXPECT_EQ(shown("t1"), (QStringList{"r2", "r1"})) << "the backend's list, the cached run gone";
    const std::optional<QString> cached = prefs().getString(key("t1"));
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->contains(QStringLiteral("\"r2\""))) << qPrintable(*cached);
    EXPECT_FALSE(cached->contains(QStringLiteral("\"old\"")));
    EXPECT_EQ(store->state().userId, user);

    // A task without a cache gets an empty entry, so later full catch-ups read it again.
    test::waitForTask(store->load(QStringLiteral("t2")));
    EXPECT_TRUE(store->state().runsByTask.contains(QStringLiteral("t2")));
    EXPECT_FALSE(prefs().contains(key("t2"))) << "an empty list is not cached";
}

TEST_F(TaskTerminalsTest, AFullSharedListingLeavesTasksWithoutARunAloneAShortOneEmptiesThem)
{
    struct Case
    {
        int runs; // all the user's runs, of another task
        const char* quiet;
        bool leftAlone;
    };
    int put = 0;
    for (const Case c : {Case{99, "quiet-a", false}, Case{100, "quiet-b", true}}) {
        SCOPED_TRACE(c.runs);
        for (; put < c.runs; ++put)
            putRun(QStringLiteral("busy-%1").arg(put), QStringLiteral("busy"));
        TaskTerminalsDeps deps;
        deps.tokens = ada.credentials().currentToken;
        deps.userId = [this] { return std::optional<QString>(user); };
        deps.preferences = &prefs();
        store = std::make_unique<TaskTerminalsNotifier>(std::move(deps));
        const QString quiet = QString::fromLatin1(c.quiet);
        prefs().setString(key(c.quiet), toJsonString(Json::array({taskTerminalsRun(QStringLiteral("kept"), quiet)})));

        test::waitForTask(store->loadAll(QStringList{QStringLiteral("busy"), quiet}));
        EXPECT_EQ(shown("busy").size(), c.runs);
        const int before = sharedListings();
        if (c.leftAlone) {
            EXPECT_EQ(shown(c.quiet), QStringList{QStringLiteral("kept")}) << "what it showed stays";
            EXPECT_TRUE(prefs().contains(key(c.quiet)));
            test::waitForTask(store->loadAll(QStringList{quiet}));
            EXPECT_EQ(sharedListings(), before + 1) << "not marked fetched: asked again";
        } else {
            EXPECT_TRUE(shown(c.quiet).isEmpty());
            EXPECT_TRUE(store->state().runsByTask.contains(quiet));
            EXPECT_FALSE(prefs().contains(key(c.quiet))) << "its cache entry is removed";
            test::waitForTask(store->loadAll(QStringList{quiet}));
            EXPECT_EQ(sharedListings(), before) << "a fetched task is not listed again";
        }
    }
}

TEST_F(TaskTerminalsTest, TwoLoadAllsDuringOneListingIssueOneAndAReconnectReadsEveryTaskAgain)
{
    putRun(QStringLiteral("r1"), QStringLiteral("t1"));
    putRun(QStringLiteral("r2"), QStringLiteral("t2"));
    putRun(QStringLiteral("r3"), QStringLiteral("t3"));
    test::waitForTask(store->load(QStringLiteral("t1")));
    ASSERT_EQ(ownListings(), 1);

    backend().holdAnswers("GET", QStringLiteral("/api/v1/runs"));
    QCoro::Task<void> first = store->loadAll(QStringList{QStringLiteral("t2"), QStringLiteral("t3")});
    QCoro::Task<void> second = store->loadAll(QStringList{QStringLiteral("t3"), QStringLiteral("t2"), QStringLiteral("t1")});
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    backend().stopHolding();
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    EXPECT_EQ(sharedListings(), 1) << "the tasks in flight and the focused task are not listed twice";
    EXPECT_EQ(ownListings(), 1);
    EXPECT_EQ(shown("t2"), QStringList{QStringLiteral("r2")});
    EXPECT_EQ(store->state().taskOrder, (QStringList{"t1", "t2", "t3"}));

    ASSERT_TRUE(openHook);
    putRun(QStringLiteral("r4"), QStringLiteral("t3"));
    backend().clearRequestLog();
    openHook();
    ASSERT_TRUE(test::pumpUntil([&] { return shown("t3").size() == 2; }));
    EXPECT_EQ(ownListings(), 1) << "the focused task alone";
    EXPECT_EQ(sharedListings(), 1) << "the others together";
    const QList<devbackend::HttpRequest> own = backend().requestsTo(QStringLiteral("/api/v1/runs"), "GET");
    bool focusedAlone = false;
    for (const devbackend::HttpRequest& request : own)
        focusedAlone = focusedAlone || request.query.contains(QStringLiteral("owning_task_id=t1"));
    EXPECT_TRUE(focusedAlone);
}

TEST_F(TaskTerminalsTest, LiveChangesFetchUnknownRunsFirstDetachRemoveAndRepeatsWriteNothing)
{
    putRun(QStringLiteral("r1"), QStringLiteral("t1"));
    putRun(QStringLiteral("elsewhere"), QStringLiteral("t2"));
    test::waitForTask(store->load(QStringLiteral("t1")));
    test::waitForTask(store->load(QStringLiteral("t2")));
    ASSERT_EQ(shown("t1"), QStringList{QStringLiteral("r1")});

    // A run not listed yet: read and put first.
    putRun(QStringLiteral("r9"), QStringLiteral("t1"));
    backend().clearRequestLog();
    event("execution.changed", Json{{"kind", "terminal"}, {"owning_task_id", "t1"}, {"execution_run_id", "r9"},
                                    {"execution_id", "e-r9"}, {"status", "running"}, {"attempt", 1}});
    ASSERT_TRUE(test::pumpUntil([&] { return shown("t1").size() == 2; }));
    EXPECT_EQ(shown("t1"), (QStringList{"r9", "r1"}));
    EXPECT_EQ(backend().requestsTo(QStringLiteral("/api/v1/runs/r9"), "GET").size(), 1);

    // A change of a known execution merges in place; the same change again publishes nothing.
    event("execution.changed", Json{{"kind", "terminal"}, {"owning_task_id", "t1"}, {"execution_run_id", "r1"},
                                    {"execution_id", "e-r1"}, {"status", "needs_input"}, {"attempt", 1}});
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().forTask(QStringLiteral("t1")).at(1).latest()->status == QLatin1String("needs_input"); }));
    int changes = 0;
    QObject::connect(store.get(), &StateNotifierBase::changed, [&] { ++changes; });
    event("execution.changed", Json{{"kind", "terminal"}, {"owning_task_id", "t1"}, {"execution_run_id", "r1"},
                                    {"execution_id", "e-r1"}, {"status", "needs_input"}, {"attempt", 1}});
    // An unloaded task is ignored and fetches nothing.
    backend().clearRequestLog();
    event("execution.changed", Json{{"kind", "terminal"}, {"owning_task_id", "t7"}, {"execution_run_id", "r7"},
                                    {"execution_id", "e-r7"}, {"status", "running"}});
    test::drainEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(backend().requestLog().isEmpty());

    // Detached from t1: gone from it, even though t2's list is untouched.
    event("execution.changed", Json{{"kind", "terminal"}, {"owning_task_id", "t2"}, {"execution_run_id", "r9"},
                                    {"execution_id", "e-r9"}, {"detached_from_task_id", "t1"}});
    ASSERT_TRUE(test::pumpUntil([&] { return shown("t1").size() == 1; }));
    EXPECT_EQ(shown("t1"), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(shown("t2"), QStringList{QStringLiteral("elsewhere")});
    EXPECT_FALSE(prefs().getString(key("t1"))->contains(QStringLiteral("\"r9\"")));
}

TEST_F(TaskTerminalsTest, AttentionWorkspaceAndSiblingSessions)
{
    putRun(QStringLiteral("done"), QStringLiteral("t1"), "completed");
    putRun(QStringLiteral("live"), QStringLiteral("t1"), "running");
    putRun(QStringLiteral("mine"), QStringLiteral("t1"), "running");
    test::waitForTask(store->load(QStringLiteral("t1")));

    const QList<QPair<QString, QString>> siblings = store->state().siblingSessions(QStringLiteral("e-mine"));
    ASSERT_EQ(siblings.size(), 1) << "the finished run and the asking run are left out";
    EXPECT_EQ(siblings.first().first, QStringLiteral("e-live"));
    EXPECT_EQ(store->state().labelOf(QStringLiteral("e-live")), QStringLiteral("Terminal"));
    EXPECT_FALSE(store->state().labelOf(QStringLiteral("nope")));

    event("execution.attention", Json{{"execution_id", "e-live"}, {"title", "Approve the migration"}});
    event("execution.attention", Json{{"execution_id", "e-live"}});
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().attention.contains(QStringLiteral("e-live")); }));
    test::drainEvents();
    EXPECT_EQ(store->state().attentionTitles.value(QStringLiteral("e-live")), QStringLiteral("Approve the migration"))
        << "a later event without a title keeps the earlier one";

    int changes = 0;
    QObject::connect(store.get(), &StateNotifierBase::changed, [&] { ++changes; });
    store->clearAttention(QStringLiteral("unmarked"));
    EXPECT_EQ(changes, 0);
    store->clearAttention(QStringLiteral("e-live"));
    EXPECT_FALSE(store->state().attention.contains(QStringLiteral("e-live")));
    EXPECT_TRUE(store->state().attentionTitles.isEmpty());

    event("execution.workspace", Json{{"execution_id", "e-live"},
                                      {"workspace", {{"branch", "fix/build"}, {"head", "abc"}, {"changed_files", 1}}}});
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().workspaceRevision(QStringLiteral("e-live")) == QLatin1String("abc:1:0:0"); }));
    EXPECT_EQ(store->state().workspaceOf(QStringLiteral("e-live"))->branch, QStringLiteral("fix/build"));
    EXPECT_TRUE(prefs().getString(key("t1"))->contains(QStringLiteral("fix/build"))) << "written to the cache";
}

TEST_F(TaskTerminalsTest, AFailedRemovePutsTheRunBackInPlaceAndReturnsTheBackendsMessage)
{
    putRun(QStringLiteral("r1"), QStringLiteral("t1"));
    putRun(QStringLiteral("r2"), QStringLiteral("t1"));
    putRun(QStringLiteral("r3"), QStringLiteral("t1"));
    test::waitForTask(store->load(QStringLiteral("t1")));
    ASSERT_EQ(shown("t1"), (QStringList{"r3", "r2", "r1"}));

    backend().overrideRoute("POST", QStringLiteral("/api/v1/runs/r2/detach"),
                            devbackend::ScriptedAnswer::json(
                                409, Json{{"error", {{"code", "busy"}, {"message", "That terminal is in use"}, {"details", Json::object()}}}}));
    QCoro::Task<std::optional<QString>> removing = store->remove(QStringLiteral("t1"), QStringLiteral("r2"));
    EXPECT_EQ(shown("t1"), (QStringList{"r3", "r1"})) << "gone at once";
    EXPECT_EQ(test::waitForTask(std::move(removing)), QStringLiteral("That terminal is in use"));
    EXPECT_EQ(shown("t1"), (QStringList{"r3", "r2", "r1"})) << "back in its old place";

    EXPECT_EQ(test::waitForTask(store->remove(QStringLiteral("t1"), QStringLiteral("r2"))), std::nullopt);
    EXPECT_EQ(shown("t1"), (QStringList{"r3", "r1"}));
    EXPECT_FALSE(prefs().getString(key("t1"))->contains(QStringLiteral("\"r2\"")));

    EXPECT_EQ(test::waitForTask(store->restore(QStringLiteral("t1"), QStringLiteral("r2"))), std::nullopt);
    EXPECT_EQ(shown("t1"), (QStringList{"r3", "r2", "r1"})) << "read again after the undo";
    EXPECT_EQ(test::waitForTask(store->restore(QStringLiteral("t1"), QStringLiteral("missing"))),
              QStringLiteral("Run not found"));
}

// The window's own store hears the account's inbox: the stand-in's detach, flag and working copy.
TEST(TaskTerminalsProviderTest, TheWindowsStoreFollowsTheAccountsComputerEvents)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    // The gateway connects with the process's tokens.
    test::showProcessTokens([&] { return std::optional<QString>(ada.account().accessToken); });
    test::TestWindow window{process};
    AccountSession& session = window.signIn(ada);
    devbackend::DevBackend& backend = process.backend().backend();
    const QString user = ada.account().userId;
    backend.store().putTerminalRun(user, taskTerminalsRun(QStringLiteral("r1"), QStringLiteral("t1"), "running", user));
    backend.store().putTerminalRun(user, taskTerminalsRun(QStringLiteral("r2"), QStringLiteral("t1"), "running", user));

    TaskTerminalsNotifier& store = window.state().read(taskTerminalsProvider);
    test::waitForTask(store.load(QStringLiteral("t1")));
    ASSERT_EQ(store.state().forTask(QStringLiteral("t1")).size(), 2);
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected(); })) << "following starts the inbox";
    test::drainEvents(20);

    devbackend::standInFlagExecution(backend.events(), user, QStringLiteral("e-r2"), QStringLiteral("Approve the push"));
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().attention.contains(QStringLiteral("e-r2")); }));
    EXPECT_EQ(store.state().attentionTitles.value(QStringLiteral("e-r2")), QStringLiteral("Approve the push"));

    ASSERT_TRUE(devbackend::standInSetExecutionWorkspace(backend.store(), backend.events(), QStringLiteral("e-r2"),
                                                         Json{{"branch", "fix/push"}, {"changed_files", 2}}));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<TerminalWorkspace> workspace = store.state().workspaceOf(QStringLiteral("e-r2"));
        return workspace && workspace->branch == QLatin1String("fix/push");
    }));

    // Detached elsewhere (another device): the stand-in says so and the run leaves the task.
    test::waitForTask(TerminalSessionsApi(ada.credentials().currentToken).detachRun(QStringLiteral("r1")));
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().forTask(QStringLiteral("t1")).size() == 1; }));
    EXPECT_EQ(store.state().forTask(QStringLiteral("t1")).first().id, QStringLiteral("r2"));
    window.signOut();
}

} // namespace
} // namespace tolvik
