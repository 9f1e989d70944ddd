#include "screens/tasks/chat_node_status.h"
#include "screens/tasks/task_list_read_error_binding.h"

#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "models/agents/agent_task.h"
#include "providers/agents/agent_task_list_notifier.h"
#include "providers/agents/live_agent_targets.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/tasks/row/task_node_status.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<QList<AgentTask>>> nodeBindingsRunsProvider{
    "nodeBindingsRunsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<AgentTask>>>(); }};
inline const Provider<ValueNotifier<QList<ChatRoom>>> nodeBindingsRoomsProvider{
    "nodeBindingsRoomsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};

AgentTask nodeBindingsRun(const char* id, std::optional<const char*> room, std::optional<const char*> task)
{
    Json json{{"id", id},       {"user_id", "u1"},      {"agent_type", "wendo"},
              {"prompt", "p"},  {"status", "running"},  {"created_at", "2026-03-04T05:06:07Z"}};
    if (room)
        json["room_id"] = *room;
    if (task)
        json["owning_task_id"] = *task;
    return AgentTask::fromJson(json);
}

ChatRoom nodeBindingsRoom(const char* id, const char* root = nullptr)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    if (root)
        room.rootRoomId = QString::fromLatin1(root);
    return room;
}

// Active runs and rooms set by hand; the agent turns are the container's own.
class ChatNodeStatusTest : public ::testing::Test
{
protected:
    void expectTurn(const QString& room, const char* name)
    {
        Json event = Json::object();
        event["trigger_message_id"] = "m1";
        event["actor_id"] = "ada";
        event["state"] = "accepted";
        event["agent_name"] = name;
        scope.read(pendingAgentTurnsProvider).applyTurnEvent(room, event, std::nullopt, {}, {});
    }

    test::FakeClock clock;
    StateContainer window;
    StateContainer scope{window,
                         {activeAgentTasksProvider.overrideWith([](Watch& w) { return w.watch(nodeBindingsRunsProvider); }),
                          chatRoomsProvider.overrideWith(
                              [](Watch& w) { return ChatRoomList(w.watch(nodeBindingsRoomsProvider)); }),
                          liveAgentTargetsProvider.inScope()}};
};

} // namespace

TEST_F(ChatNodeStatusTest, LiveTargetsFollowTheActiveRunsTasksAndRooms)
{
    EXPECT_TRUE(scope.read(liveAgentTargetsProvider).state().isEmpty());
    scope.read(nodeBindingsRunsProvider)
        .setState({nodeBindingsRun("r1", "room-1", "task-1"), nodeBindingsRun("r2", std::nullopt, "task-2"),
                   nodeBindingsRun("r3", "room-3", std::nullopt)});
    EXPECT_EQ(scope.read(liveAgentTargetsProvider).state(),
              (QSet<QString>{"task:task-1", "chat:room-1", "task:task-2", "chat:room-3"}));
    scope.read(nodeBindingsRunsProvider).setState({});
    EXPECT_TRUE(scope.read(liveAgentTargetsProvider).state().isEmpty());
}

TEST_F(ChatNodeStatusTest, ARoomWithARunButNoTurnShowsWendoWorking)
{
    scope.read(nodeBindingsRoomsProvider).setState({nodeBindingsRoom("room-1")});
    ChatNodeStatus node(scope, QStringLiteral("room-1"), QStringLiteral("Launch chat"), 4);
    EXPECT_EQ(node.mark()->mark(), TaskNodeStatus::Mark::unread);

    scope.read(nodeBindingsRunsProvider).setState({nodeBindingsRun("r1", "room-1", std::nullopt)});
    ASSERT_EQ(node.mark()->mark(), TaskNodeStatus::Mark::agent);
    EXPECT_EQ(node.mark()->agentGlyph()->phase(), AgentPhase::working);
    EXPECT_EQ(node.mark()->accessibleName(), QStringLiteral("Wendo is working on Launch chat"));

    scope.read(nodeBindingsRunsProvider).setState({});
    EXPECT_EQ(node.mark()->mark(), TaskNodeStatus::Mark::unread);
    EXPECT_EQ(node.mark()->pillText(), QStringLiteral("4"));
}

TEST_F(ChatNodeStatusTest, WithoutItsOwnActivityARoomShowsItsThreadsAgent)
{
    scope.read(nodeBindingsRoomsProvider)
        .setState({nodeBindingsRoom("room-1"), nodeBindingsRoom("th-b", "room-1"), nodeBindingsRoom("th-a", "room-1")});
    // A run in the room itself is outranked by the thread's agent turn.
    scope.read(nodeBindingsRunsProvider).setState({nodeBindingsRun("r1", "room-1", std::nullopt)});
    ChatNodeStatus node(scope, QStringLiteral("room-1"), QStringLiteral("Launch chat"), 0);
    EXPECT_EQ(node.agent(), (NodeAgent{QStringLiteral("Wendo"), AgentPhase::working}));

    expectTurn(QStringLiteral("th-a"), "Ada");
    EXPECT_EQ(node.agent(), (NodeAgent{QStringLiteral("Ada"), AgentPhase::thinking}));
    EXPECT_EQ(node.mark()->accessibleName(), QStringLiteral("Ada is thinking about Launch chat"));

    // The room's own activity comes first.
    expectTurn(QStringLiteral("room-1"), "Bo");
    EXPECT_EQ(node.agent(), (NodeAgent{QStringLiteral("Bo"), AgentPhase::thinking}));
}

namespace {

const QString kReadErrorListPath = QStringLiteral("/api/v1/tasks/");

// Ada's task store over the stand-in, as the window's task provider.
class TaskListReadErrorBindingTest : public ::testing::Test
{
protected:
    TaskListReadErrorBindingTest()
    {
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    }

    test::DevBackendFixture& backend() { return process.backend(); }

    std::unique_ptr<TaskNotifier> makeStore()
    {
        TaskNotifierDeps deps;
        deps.clock = &process.clock();
        deps.scheduler = &process.clock();
        deps.slots = &process.context().slots;
        deps.service = &TaskService::of(ada.session());
        deps.cache = &ada.session().taskCache();
        deps.workspaceId = [this] { return std::optional<QString>(acme); };
        deps.signedInUserId = [this] { return std::optional<QString>(ada.account().userId); };
        deps.isOnline = [] { return true; };
        return std::make_unique<TaskNotifier>(std::move(deps));
    }

    void failReads()
    {
        devbackend::ScriptedAnswer failing =
            devbackend::ScriptedAnswer::json(500, Json{{"error", Json{{"code", "internal"}, {"message", "Down"}}}});
        failing.times = 100;
        backend()->overrideRoute("GET", kReadErrorListPath, failing);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString acme;
    StateContainer window;
    StateContainer scope{window, {taskProvider.overrideWith([this](StateContainer&) { return makeStore(); })}};
};

} // namespace

TEST_F(TaskListReadErrorBindingTest, RetryIsBusyUntilTheForcedReloadEndsAndTheLineLastsWithTheError)
{
    QWidget surface;
    auto* column = new QVBoxLayout(&surface);
    auto* line = new TaskListReadError;
    column->addWidget(line);
    new TaskListReadErrorBinding(scope, *line);
    EXPECT_FALSE(line->hasReadError());

    failReads();
    EXPECT_FALSE(test::waitForTask(scope.read(taskProvider).list().loadTasks(true)));
    ASSERT_TRUE(line->hasReadError());

    backend()->clearRequestLog();
    line->errorLine()->retryButton()->activate();
    EXPECT_TRUE(line->isRetrying());
    ASSERT_TRUE(test::pumpUntil([&] { return !line->isRetrying(); }));
    EXPECT_FALSE(backend()->requestsTo(kReadErrorListPath, "GET").isEmpty()) << "the retry read from the server";
    EXPECT_TRUE(line->hasReadError()) << "still failing: the line stays, ready to retry";
    EXPECT_FALSE(line->errorLine()->retryButton()->isLoading());

    backend()->clearOverrides();
    line->errorLine()->retryButton()->activate();
    EXPECT_TRUE(line->isRetrying());
    ASSERT_TRUE(test::pumpUntil([&] { return !line->isRetrying(); }));
    EXPECT_FALSE(line->hasReadError());
    EXPECT_TRUE(line->isHidden());
}

} // namespace tolvik
