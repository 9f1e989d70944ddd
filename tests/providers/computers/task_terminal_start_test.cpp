#include "providers/computers/task_terminal_start.h"

#include "api_context.h"
#include "core/features/app_feature.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/computers/room_computer.h"
#include "providers/computers/task_terminals.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/store/task_notifier.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json taskTerminalStartComputer(const char* id, const char* state = "online", Json resources = Json::array())
{
    return Json{{"id", id},
                {"kind", "personal"},
                {"location", "desk"},
                {"can_use", true},
                {"state", state},
                {"shell_enabled", true},
                {"capabilities", {{"terminal", {{"interactive", true}}}}},
                {"resources", std::move(resources)},
                {"display_name", id}};
}

// Ada is signed in to a window; her task "t1" is in the window's store. Starts run in a scope
// whose repository feature the test sets, through a host that records what it is asked.
class TaskTerminalStartTest : public ::testing::Test
{
protected:
    TaskTerminalStartTest()
    {
        window.signIn(ada);
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Fix the build");
        data.teamId = QStringLiteral("team-1");
        task = Task(std::move(data));
        window.state().read(taskProvider).put({task});
        SyncedPreferencesNotifier& synced = window.state().read(syncedPreferencesProvider);
        if (!synced.state().userId)
            synced.load(ada.account().userId);
    }
    ~TaskTerminalStartTest() override
    {
        scoped.reset();
        window.signOut();
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    StateContainer& scope(bool repositoryFeature)
    {
        const FeaturePolicyDecision decision =
            repositoryFeature ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
        scoped = std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                featurePolicyDecisionProvider.overrideWith([decision](StateContainer& c, const AppFeature& feature) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [decision, feature](Watch&) {
                        return feature == AppFeature::terminalWorkspaceRepository ? decision : FeaturePolicyDecision::open();
                    });
                })});
        return *scoped;
    }
    void putComputer(const Json& entry) { devbackend::standInPutComputer(backend().store(), ada.account().userId, entry); }
    QList<devbackend::HttpRequest> starts()
    {
        QList<devbackend::HttpRequest> found;
        for (const devbackend::HttpRequest& request : backend().requestLog()) {
            if (request.method == "POST" && request.path.endsWith(QStringLiteral("/terminal-sessions")))
                found.append(request);
        }
        return found;
    }
    Json lastStartBody() { return parseJson(QByteArrayView(starts().last().body)).value_or(Json()); }
    QString startedOn() { return starts().last().path.section(QLatin1Char('/'), 4, 4); }
    std::optional<Json> savedDefault()
    {
        const Json& values = window.state().read(syncedPreferencesProvider).state().values;
        const Json* value = JsonRead::field(values, "terminals.default");
        return value && !value->is_null() ? std::optional<Json>(*value) : std::nullopt;
    }
    void saveDefault(const Json& value) { window.state().read(syncedPreferencesProvider).set(QStringLiteral("terminals.default"), value); }
    bool start(StateContainer& state, std::optional<QString> runOn = std::nullopt)
    {
        return test::waitForTask(startTaskTerminal(state, task, recordingHost(), std::move(runOn)));
    }
    TaskTerminalStartHost recordingHost()
    {
        TaskTerminalStartHost host;
        host.say = [this](const QString& text, bool connectGitHub) { said.append({text, connectGitHub}); };
        host.navigate = [this](const QString& location) { navigated.append(location); };
        host.askWhereToWork = [this](WorkInRequest request) -> QCoro::Task<std::optional<TerminalChoice>> {
            asked.append(request);
            co_return workInAnswer;
        };
        host.askToFreeCapacity = [this](TerminalCapacityRefusal refusal,
                                        std::function<QCoro::Task<void>(QString)> close) -> QCoro::Task<bool> {
            refusals.append(refusal);
            co_await close(refusal.holders.first().executionId);
            co_return true;
        };
        return host;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scoped;
    Task task;
    QList<QPair<QString, bool>> said;
    QStringList navigated;
    QList<WorkInRequest> asked;
    std::optional<TerminalChoice> workInAnswer;
    QList<TerminalCapacityRefusal> refusals;
};

TEST_F(TaskTerminalStartTest, WithoutAnOwnComputerTheRoomsComputerStartsItAskingForTheRepositoryAsTheFeatureSays)
{
    for (const bool feature : {false, true}) {
        SCOPED_TRACE(feature);
        StateContainer& state = scope(feature);
        ASSERT_TRUE(start(state));
        const Json body = lastStartBody();
        EXPECT_EQ(body.value("choose_repository", false), feature);
        EXPECT_EQ(body.value("owning_task_id", ""), "t1");
        EXPECT_EQ(body.value("team_id", ""), "team-1");
        EXPECT_FALSE(body.contains("resource_id"));
        EXPECT_FALSE(savedDefault()) << "no preference is written for the room";
        EXPECT_TRUE(asked.isEmpty());
        ASSERT_FALSE(navigated.isEmpty());
        EXPECT_TRUE(navigated.last().startsWith(QStringLiteral("/tasks/t1?terminal=")));
        EXPECT_FALSE(state.read(taskTerminalStartRoomProvider(QStringLiteral("t1"))).state()) << "the marker is cleared";
    }
    EXPECT_EQ(backend().requestsTo(QStringLiteral("/api/v1/chat/task-room"), "POST").size(), 2);
    ASSERT_TRUE(test::pumpUntil([&] { return !window.state().read(taskTerminalsProvider).state().forTask(QStringLiteral("t1")).isEmpty(); }))
        << "the task's terminals are read again";
}

TEST_F(TaskTerminalStartTest, AnExplicitComputerWinsOverTheDefaultAndAnOfflineOneGoesToTheRoom)
{
    putComputer(taskTerminalStartComputer("a"));
    putComputer(taskTerminalStartComputer("b"));
    putComputer(taskTerminalStartComputer("asleep", "offline"));
    saveDefault(Json{{"computerId", "a"}, {"program", "shell"}, {"resourceId", nullptr}});
    StateContainer& state = scope(false);

    ASSERT_TRUE(start(state, QStringLiteral("b")));
    EXPECT_EQ(startedOn(), QStringLiteral("b")) << "the run-on choice, not the default";
    EXPECT_TRUE(asked.isEmpty()) << "no repositories, the feature off: a folder of its own";
    EXPECT_EQ(savedDefault(), (Json{{"computerId", "b"}, {"program", "shell"}, {"resourceId", nullptr}}));

    ASSERT_TRUE(start(state, QStringLiteral("asleep")));
    EXPECT_EQ(lastStartBody().value("owning_task_id", ""), "t1");
    EXPECT_NE(startedOn(), QStringLiteral("b")) << "not the default either";
    EXPECT_NE(startedOn(), QStringLiteral("asleep"));
    EXPECT_EQ(savedDefault()->value("computerId", ""), "b") << "a start on the room leaves the default";

    // No run-on value: the saved default's computer, taken unchanged.
    ASSERT_TRUE(start(state));
    EXPECT_EQ(startedOn(), QStringLiteral("b"));
}

TEST_F(TaskTerminalStartTest, TheWorkInPanelIsAskedWhenThereIsAChoiceAndItsAnswerIsStarted)
{
    putComputer(taskTerminalStartComputer(
        "desk", "online", Json::array({Json{{"kind", "repository"}, {"id", "repo-1"}, {"display_name", "api"}}})));
    StateContainer& state = scope(false);

    // Cancelled: nothing starts.
    EXPECT_FALSE(start(state, QStringLiteral("desk")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked.first().fetchInstallations) << "a computer with repositories never asks GitHub";
    EXPECT_TRUE(starts().isEmpty());

    TerminalChoice repo;
    repo.computerId = QStringLiteral("desk");
    repo.resourceId = QStringLiteral("repo-1");
    workInAnswer = repo;
    ASSERT_TRUE(start(state, QStringLiteral("desk")));
    EXPECT_EQ(lastStartBody().value("resource_id", ""), "repo-1");
    EXPECT_EQ(savedDefault(), (Json{{"computerId", "desk"}, {"program", "shell"}, {"resourceId", "repo-1"}}));

    // The saved default now stands for the same choice: used without asking.
    ASSERT_TRUE(start(state));
    EXPECT_EQ(asked.size(), 2);

    // Without repositories and with the feature on, the panel asks, and may ask GitHub.
    putComputer(taskTerminalStartComputer("bare"));
    TerminalChoice workspace;
    workspace.chooseRepository = true;
    workspace.computerId = QStringLiteral("bare");
    workInAnswer = workspace;
    ASSERT_TRUE(start(scope(true), QStringLiteral("bare")));
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked.last().fetchInstallations) << "the task has a team";
    EXPECT_EQ(lastStartBody().value("choose_repository", false), true);
    EXPECT_EQ(savedDefault()->value("computerId", ""), "desk") << "the workspace's repository is not saved";
}

TEST_F(TaskTerminalStartTest, TheTwoRefusalsShowTheBusyTextOrCloseAHolderAndRetry)
{
    devbackend::standInSetCloudComputersBusy(backend().store(), true);
    EXPECT_FALSE(start(scope(false)));
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.last().first, QStringLiteral("Every computer is busy. Try again in a few minutes."));
    devbackend::standInSetCloudComputersBusy(backend().store(), false);

    Json full = taskTerminalStartComputer("desk");
    full["capacity"] = 1;
    full["held_by_others"] = 1;
    putComputer(full);
    StateContainer& state = scope(false);
    ASSERT_TRUE(start(state, QStringLiteral("desk")));
    ASSERT_TRUE(refusals.isEmpty()) << "room for one";
    const QString first = navigated.last().section(QStringLiteral("terminal="), 1);
    ASSERT_TRUE(start(state, QStringLiteral("desk")));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals.first().heldByOthers, 1);
    ASSERT_EQ(refusals.first().holders.size(), 1);
    EXPECT_EQ(refusals.first().holders.first().executionId, first);
    EXPECT_EQ(refusals.first().holders.first().taskTitle, std::nullopt);
    EXPECT_EQ(backend().requestsTo(QStringLiteral("/api/v1/executions/") + first + QStringLiteral("/cancel"), "POST").size(), 1);
    EXPECT_EQ(starts().size(), 3) << "first, refused, retried (the busy room had no computer to start on)";
    EXPECT_NE(navigated.last(), navigated.at(navigated.size() - 2));

    // Any other refusal shows the backend's message.
    backend().overrideRoute("POST", QStringLiteral("/api/v1/computers/desk/terminal-sessions"),
                            devbackend::ScriptedAnswer::json(
                                409, Json{{"error", {{"code", "preferred_computer_at_capacity"}, {"message", "Full"},
                                                     {"details", {{"holders", Json::array()}}}}}}));
    EXPECT_FALSE(start(state, QStringLiteral("desk")));
    EXPECT_EQ(said.last().first, QStringLiteral("Full")) << "a capacity refusal without holders";
    EXPECT_EQ(refusals.size(), 1);
}

TEST_F(TaskTerminalStartTest, TheTaskListsTerminalChildStartsOnTheRoom)
{
    ASSERT_TRUE(test::waitForTask(createTaskChild(window.state(), TaskChildKind::terminal, task)));
    ASSERT_EQ(starts().size(), 1);
}

} // namespace
} // namespace tolvik
