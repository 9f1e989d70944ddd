#include "providers/agents/agent_task_list_notifier.h"
#include "services/agents/agent_task_service.h"
#include "services/session/session_dio_tokens.h"

#include "core/config/app_constants.h"
#include "database/cache/app_cache_database.h"
#include "database/cache_test_support.h"
#include "dev_backend.h"
#include "agents/agent_task_routes.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_registry.h"
#include "store.h"
#include "support/fixtures/agent_task_client.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik {

// Ana's runs in Acme, a run of Bo's in Acme (a teammate on the same
// workspace) and one of Ana's in Design; events are pushed by hand.
class AgentTaskListTest : public test::CacheFolderTest
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), ana.userId);
        token = ana.accessToken;
        userId = ana.userId;
        teamId = acme;
        putRun(run("r1", ana.userId, acme, "running"));
        putRun(run("r2", ana.userId, acme, "pending"));
        putRun(run("r9", ana.userId, design, "running"));
    }
    void TearDown() override
    {
        notifier.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    Json run(const char* id, const QString& user, const QString& team, const char* status)
    {
        return Json{{"id", id},           {"user_id", user.toStdString()}, {"prompt", std::string("Prompt of ") + id},
                    {"status", status},   {"team_id", team.toStdString()}, {"room_id", "room-1"},
                    {"kind", "automation"}, {"created_at", "2026-03-04T05:06:07Z"}};
    }
    void putRun(const Json& row) { devbackend::standInPutAgentRun(backend->store(), row); }

    AgentTaskListNotifier& start()
    {
        AgentTaskListNotifier::Deps deps;
        deps.service = service.get();
        deps.cache = &cache;
        deps.registry = &registry;
        deps.teamId = [this] { return teamId; };
        deps.userId = [this] { return userId; };
        deps.events = [this](std::function<void(InboxEvent)> sink) {
            eventSink = std::move(sink);
            return [this] { eventSink = nullptr; };
        };
        deps.onConnect = [this](std::function<void()> callback) {
            onOpen = std::move(callback);
            return [this] { onOpen = nullptr; };
        };
        notifier = std::make_unique<AgentTaskListNotifier>(std::move(deps));
        return *notifier;
    }
    // The list is shown and the catch-up that fetched it has ended.
    bool listed()
    {
        return test::pumpUntil([this] { return notifier->state().data() != nullptr && !notifier->isCatchingUp(); });
    }
    qsizetype fetches() { return backend->requestsTo(QStringLiteral("/api/v1/agent-tasks/tasks"), "GET").size(); }
    InboxEvent event(Json data)
    {
        InboxEvent e;
        e.kind = QStringLiteral("agent.run");
        e.data = std::move(data);
        e.recipientId = ana.userId;
        return e;
    }
    Json eventData(const char* runId, const char* status)
    {
        return Json{{"run_id", runId}, {"user_id", ana.userId.toStdString()}, {"team_id", acme.toStdString()},
                    {"status", status}};
    }
    QStringList ids()
    {
        QStringList found;
        if (const QList<AgentTask>* runs = notifier->state().data()) {
            for (const AgentTask& each : *runs)
                found.append(each.id());
        }
        return found;
    }
    const AgentTask* listedRun(const QString& id)
    {
        if (const QList<AgentTask>* runs = notifier->state().data()) {
            for (const AgentTask& each : *runs) {
                if (each.id() == id)
                    return &each;
            }
        }
        return nullptr;
    }

    // Declared before the stand-in, so a request still open when the stand-in
    // goes ends while its client is alive.
    std::optional<QString> token, userId, teamId;
    std::unique_ptr<AgentTaskService> service = test::agentTaskServiceWithToken([this] { return token; });
    test::DevBackendFixture backend;
    test::DevBackendAccount ana, bo;
    QString acme, design;
    AppCacheDatabase cache;
    SyncRegistry registry;
    std::function<void(InboxEvent)> eventSink;
    std::function<void()> onOpen;
    std::unique_ptr<AgentTaskListNotifier> notifier;
};

namespace {

TEST(AgentRunRules, WhichEventsTheWorkListIgnores)
{
    struct Case
    {
        Json data;
        bool ignored;
    };
    const Case cases[] = {
        {Json::object(), false},
        {Json{{"kind", 3}}, false},
        {Json{{"kind", "interactive"}, {"trigger_id", "t"}}, true},
        {Json{{"kind", "chat_turn"}}, true},
        {Json{{"kind", "chat_turn"}, {"trigger_id", nullptr}, {"owning_task_id", nullptr}}, true},
        {Json{{"kind", "chat_turn"}, {"trigger_id", "t-1"}}, false},
        {Json{{"kind", "chat_turn"}, {"owning_task_id", "task-1"}}, false},
        {Json{{"kind", "automation"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agentRunIgnored(c.data), c.ignored) << c.data.dump();
}

TEST_F(AgentTaskListTest, RunEventsPatchListedProgressAndFetchEverythingElse)
{
    start();
    ASSERT_TRUE(listed());
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));

    // Progress of a listed run is patched in place, keeping what the event does not carry.
    Json progress = eventData("r1", "running");
    progress["kind"] = "chat_turn";
    progress["trigger_id"] = "t-1";
    progress["error_message"] = "Retrying the search";
    progress["prompt"] = "not taken from events";
    const qsizetype before = fetches();
    eventSink(event(progress));
    ASSERT_NE(listedRun(QStringLiteral("r1")), nullptr);
    EXPECT_EQ(listedRun(QStringLiteral("r1"))->errorMessage(), QStringLiteral("Retrying the search"));
    EXPECT_EQ(listedRun(QStringLiteral("r1"))->prompt(), QStringLiteral("Prompt of r1"));
    EXPECT_EQ(listedRun(QStringLiteral("r1"))->createdAt(), AgentTask::fromJson(run("r1", ana.userId, acme, "x")).createdAt());
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));

    Json noRoom = eventData("r2", "running");
    noRoom["room_id"] = nullptr;
    eventSink(event(noRoom));
    EXPECT_EQ(listedRun(QStringLiteral("r2"))->roomId(), std::nullopt);
    EXPECT_EQ(listedRun(QStringLiteral("r2"))->status(), AgentTaskStatus::running);

    // Events of no concern change nothing and fetch nothing.
    const quint64 revision = notifier->state().revision;
    Json interactive = eventData("r1", "running");
    interactive["kind"] = "interactive";
    interactive["error_message"] = "ignored";
    Json numericId = eventData("r1", "running");
    numericId["run_id"] = 1;
    Json otherUser = eventData("r1", "running");
    otherUser["user_id"] = bo.userId.toStdString();
    Json otherTeam = eventData("r1", "running");
    otherTeam["team_id"] = design.toStdString();
    for (const Json& data : {interactive, numericId, otherUser, otherTeam})
        eventSink(event(data));
    test::drainEvents();
    EXPECT_EQ(notifier->state().revision, revision);
    EXPECT_EQ(fetches(), before);

    // A final status, a dismissal or a run not listed yet fetch the whole list.
    Json dismissed = eventData("r2", "running");
    dismissed["dismissed_at"] = "2026-03-05T00:00:00Z";
    qsizetype expected = before;
    for (const char* runId : {"r1", "r2", "r3"}) {
        SCOPED_TRACE(runId);
        if (QLatin1String(runId) == QLatin1String("r3"))
            putRun(run("r3", ana.userId, acme, "pending"));
        const Json data = QLatin1String(runId) == QLatin1String("r1")   ? eventData("r1", "completed")
                          : QLatin1String(runId) == QLatin1String("r2") ? dismissed
                                                                        : eventData("r3", "pending");
        eventSink(event(data));
        ++expected;
        ASSERT_TRUE(test::pumpUntil([&] { return fetches() == expected && !notifier->isCatchingUp(); }));
        ASSERT_TRUE(test::pumpUntil([&] { return ids().size() == (QLatin1String(runId) == QLatin1String("r3") ? 3 : 2); }));
    }
    EXPECT_EQ(ids().first(), QStringLiteral("r3"));
}

TEST_F(AgentTaskListTest, WithoutAWorkspaceTheListIsEmptyAndEventsAreIgnored)
{
    teamId.reset();
    start();
    ASSERT_TRUE(listed());
    EXPECT_TRUE(notifier->state().data()->isEmpty());
    EXPECT_FALSE(test::waitForTask(notifier->refreshRuns()));
    const std::vector<DomainSync> domains = registry.all();
    ASSERT_EQ(domains.size(), 1);
    EXPECT_EQ(domains.front().name, QStringLiteral("agent_tasks"));
    EXPECT_TRUE(test::waitForTask(domains.front().listScopes()).isEmpty());
    eventSink(event(eventData("r1", "completed")));
    test::drainEvents();
    EXPECT_EQ(fetches(), 0);

    teamId = acme;
    const QList<SyncScope> scopes = test::waitForTask(registry.all().front().listScopes());
    ASSERT_EQ(scopes.size(), 1);
    EXPECT_EQ(scopes.first().domain, QStringLiteral("agent_tasks"));
    EXPECT_EQ(scopes.first().id, QStringLiteral("team:") + acme);
    // The sync pass's fetch is the holder's refresh.
    const DeltaResult fetched = test::waitForTask(registry.all().front().fetchDelta(scopes.first(), std::nullopt));
    EXPECT_TRUE(fetched.nextCursor.has_value());
    EXPECT_EQ(ids().size(), 2);

    // A holder made again takes the domain over instead of failing as a duplicate.
    AgentTaskListNotifier& again = start();
    ASSERT_EQ(registry.all().size(), 1u);
    ASSERT_TRUE(listed());
    EXPECT_TRUE(test::waitForTask(registry.all().front().fetchDelta(scopes.first(), std::nullopt)).nextCursor);
    EXPECT_EQ(&again, notifier.get());
}

TEST_F(AgentTaskListTest, CacheShowsOnlyTheSignedInUsersRunsOfTheActiveWorkspace)
{
    const QList<AgentTask> cached{AgentTask::fromJson(run("c-bo", bo.userId, acme, "running")),
                                  AgentTask::fromJson(run("c-design", ana.userId, design, "running"))};
    test::waitForTask(cache.saveAgentTasks(cached));
    // The first fetch is held back until the clock moves.
    test::FakeClock clock;
    devbackend::ScriptedAnswer held = devbackend::ScriptedAnswer::json(200, Json{{"tasks", Json::array()}});
    held.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/tasks"), held);
    start();
    test::waitForTask(notifier->hydrateFromCache());
    // A teammate's runs on this machine, and another workspace's, are never shown.
    EXPECT_TRUE(notifier->state().isLoading());

    QList<AgentTask> mixed = cached;
    mixed.append(AgentTask::fromJson(run("c-ana", ana.userId, acme, "pending")));
    test::waitForTask(cache.saveAgentTasks(mixed));
    test::waitForTask(notifier->hydrateFromCache());
    EXPECT_EQ(ids(), QStringList{QStringLiteral("c-ana")});

    // The held answer is timed from its arrival.
    ASSERT_TRUE(test::pumpUntil([this] { return fetches() == 1; }));
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([this] { return ids().isEmpty() && !notifier->isCatchingUp(); }));
}

TEST_F(AgentTaskListTest, OnlyTheNewestRefreshForTheActiveWorkspaceIsShownAndCached)
{
    test::FakeClock clock;
    const QString acmeQuery = QStringLiteral("limit=200&team_id=") + acme + QStringLiteral("&work_only=true&include_dismissed=true");
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(
        200, Json{{"tasks", Json::array({run("stale", ana.userId, acme, "running")})}});
    slow.delayMs = 1000;
    slow.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/tasks"), slow, acmeQuery);
    start();
    auto stale = test::followTask(notifier->refreshRuns());

    // The user moves to Design while Acme's list is on its way.
    teamId = design;
    EXPECT_TRUE(test::waitForTask(notifier->refreshRuns()));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("r9")});

    // Both of Acme's fetches are held from their arrival: the catch-up's and the one followed here.
    ASSERT_TRUE(test::pumpUntil([this] { return fetches() == 3; }));
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return stale->done; }));
    EXPECT_EQ(stale->value, std::optional<bool>(false));
    test::drainEvents();
    EXPECT_EQ(ids(), QStringList{QStringLiteral("r9")});
    const QList<AgentTask> stored = test::waitForTask(cache.getAgentTasks());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id(), QStringLiteral("r9"));

    // Back on Acme, an older refresh overtaken by a newer one is dropped too.
    teamId = acme;
    auto older = test::followTask(notifier->refreshRuns());
    backend->clearOverrides();
    EXPECT_TRUE(test::waitForTask(notifier->refreshRuns()));
    ASSERT_TRUE(test::pumpUntil([this] { return fetches() == 5; }));
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return older->done; }));
    EXPECT_EQ(older->value, std::optional<bool>(false));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));
}

TEST_F(AgentTaskListTest, FailuresSignOutAndDisposal)
{
    start();
    ASSERT_TRUE(listed());
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/tasks"), {500, {}, R"({"detail":"down"})"});
    EXPECT_FALSE(test::waitForTask(notifier->refreshRuns()));
    EXPECT_TRUE(notifier->state().hasError());
    EXPECT_EQ(notifier->state().data(), nullptr);
    EXPECT_TRUE(notifier->state().items.isEmpty());

    // An event while in error fetches the list again.
    const qsizetype before = fetches();
    eventSink(event(eventData("r1", "running")));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().data() != nullptr; }));
    EXPECT_EQ(fetches(), before + 1);

    notifier->clearState();
    ASSERT_NE(notifier->state().data(), nullptr);
    EXPECT_TRUE(notifier->state().data()->isEmpty());

    // A gateway opening fetches again; once disposed, neither openings nor events do.
    ASSERT_TRUE(onOpen);
    onOpen();
    ASSERT_TRUE(test::pumpUntil([&] { return ids().size() == 2; }));
    const qsizetype settled = fetches();
    notifier->dispose();
    EXPECT_FALSE(eventSink);
    EXPECT_FALSE(onOpen);
    test::drainEvents();
    EXPECT_EQ(fetches(), settled);
}

} // namespace

} // namespace tolvik

namespace tolvik {
namespace {

// A task's page follows the runs of that task as they are heard, whoever started them, and lets
// go of the stream once disposed.
TEST(TaskAgentRunsLiveTest, ATasksRunEventsAreFollowedUntilThePageLetsGo)
{
    AgentTaskService offline{DioTokens::none()};
    TaskAgentRunsNotifier runs(QStringLiteral("task-ship"), [] { return std::optional<QString>(); }, &offline);
    EXPECT_TRUE(runs.concerns(Json{{"run_id", "r1"}, {"owning_task_id", "task-ship"}, {"user_id", "someone-else"}}));
    EXPECT_FALSE(runs.concerns(Json{{"run_id", "r2"}, {"owning_task_id", "task-other"}}));
    EXPECT_FALSE(runs.concerns(Json{{"run_id", "r3"}}));

    int subscribed = 0;
    int stopped = 0;
    runs.followRuns([&](std::function<void(InboxEvent)>) -> std::function<void()> {
        ++subscribed;
        return [&stopped] { ++stopped; };
    });
    EXPECT_EQ(subscribed, 1);
    EXPECT_EQ(stopped, 0);
    runs.dispose();
    EXPECT_EQ(stopped, 1);
}

} // namespace
} // namespace tolvik
