#include "screens/tasks/editor/sections/task_terminals_binding.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/computers/room_computer.h"
#include "providers/computers/task_terminals.h"
#include "providers/state/failed_read_retry.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

namespace tolvik {
namespace {

// A rebuilt section hides its old rows and deletes them later: only a shown one counts.
QWidget* shownTerminalsChild(QWidget* section, const QString& name)
{
    for (QWidget* child : section->findChildren<QWidget*>(name))
        if (!child->isHidden())
            return child;
    return nullptr;
}

Json terminalsBindingRun(const char* id, const QString& userId)
{
    return Json{{"id", id},
                {"owning_task_id", "t1"},
                {"created_by", userId.toStdString()},
                {"executions", Json::array({Json{{"id", std::string("e-") + id}, {"execution_run_id", id},
                                                 {"kind", "terminal"}, {"status", "running"}, {"attempt", 1}}})}};
}

// Ada's task "t1" with two terminals on the stand-in, its section shown in a window with snack bars.
class TaskTerminalsBindingTest : public ::testing::Test
{
protected:
    TaskTerminalsBindingTest()
    {
        window.signIn(ada);
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Fix the build");
        task = Task(std::move(data));
        window.state().read(taskProvider).put({task});
        SyncedPreferencesNotifier& synced = window.state().read(syncedPreferencesProvider);
        if (!synced.state().userId)
            synced.load(ada.account().userId);
        for (const char* id : {"r1", "r2"})
            backend().store().putTerminalRun(ada.account().userId, terminalsBindingRun(id, ada.account().userId));
        devbackend::standInPutComputer(
            backend().store(), ada.account().userId,
            Json{{"id", "desk"}, {"kind", "personal"}, {"location", "desk"}, {"can_use", true}, {"state", "offline"},
                 {"display_name", "Desk"}});
        section = makeBoundTaskTerminalsSection(window.state(), task);
        (new QVBoxLayout(&shown.window))->addWidget(section);
        section->show();
    }
    ~TaskTerminalsBindingTest() override
    {
        delete section;
        window.signOut();
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    QStringList runIds() const
    {
        QStringList ids;
        for (const TerminalRun& run : section->inputs().runs)
            ids.append(run.id);
        return ids;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow shown;
    Task task;
    QPointer<TaskTerminalsSection> section;
};

TEST_F(TaskTerminalsBindingTest, TheSectionLoadsItsTaskRemovesWithUndoAndTheRoomChoiceClearsTheDefault)
{
    ASSERT_TRUE(test::pumpUntil([&] { return runIds().size() == 2; })) << "the task is read once shown";
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().runOnOptions.size() == 2; })) << "and the computers";
    EXPECT_EQ(section->inputs().runOnOptions[1].why, QStringLiteral("Offline"));
    EXPECT_EQ(section->inputs().runOn, QStringLiteral("room"));

    Q_EMIT section->removeRequested(QStringLiteral("r1"));
    ASSERT_TRUE(test::pumpUntil([&] { return runIds() == QStringList{QStringLiteral("r2")}; }));
    ASSERT_TRUE(test::pumpUntil([&] { return shown.snacks->currentText() == QLatin1String("Terminal removed"); }));
    EXPECT_EQ(backend().requestsTo(QStringLiteral("/api/v1/runs/r1/detach"), "POST").size(), 1);

    window.state().read(syncedPreferencesProvider)
        .set(QStringLiteral("terminals.default"), Json{{"computerId", "desk"}, {"program", "shell"}, {"resourceId", nullptr}});
    Q_EMIT section->runOnChosen(QStringLiteral("room"));
    const Json& values = window.state().read(syncedPreferencesProvider).state().values;
    EXPECT_FALSE(JsonRead::field(values, "terminals.default") && !JsonRead::field(values, "terminals.default")->is_null())
        << "choosing the room clears the saved default";
    EXPECT_EQ(section->inputs().runOn, QStringLiteral("room"));
}

TEST_F(TaskTerminalsBindingTest, AStartWaitingOnTheRoomsComputerShowsItsSetUpStep)
{
    const QString room = backend().createRoom(QStringLiteral("group"), QStringLiteral("Fix the build"), QString(),
                                              ada.account().userId, {ada.account().userId});
    devbackend::standInPutRoomComputer(
        backend().store(), room,
        Json{{"computer_id", "cloud-1"}, {"status", "setting_up"}, {"room_id", room.toStdString()},
             {"step", "Cloning the repository"},
             {"setup", {{"step", "Cloning the repository"}, {"done", Json::array({"Starting the computer"})}}}});
    ASSERT_TRUE(test::pumpUntil([&] { return runIds().size() == 2; }));
    window.state().read(taskTerminalStartRoomProvider(QStringLiteral("t1"))).setState(room);
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().starting && section->inputs().startingComputer; }))
        << "the room's computer is followed while the start waits";
    EXPECT_EQ(TaskTerminalsSection::startingStep(section->inputs().startingComputer), QStringLiteral("Cloning the repository"));
    window.state().read(taskTerminalStartRoomProvider(QStringLiteral("t1"))).setState(std::nullopt);
    EXPECT_FALSE(section->inputs().starting);
}

TEST_F(TaskTerminalsBindingTest, AFailedReadIsToldNotTheEmptyHintAndIsReadAgainByItselfThenOnRetry)
{
    ASSERT_TRUE(test::pumpUntil([&] { return runIds().size() == 2; }));
    TaskData data;
    data.id = QStringLiteral("t2");
    data.title = QStringLiteral("Ship it");
    const Task other(std::move(data));
    window.state().read(taskProvider).put({other});
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json{{"detail", "Down"}});
    down.times = 0;
    backend().overrideRoute("GET", QStringLiteral("/api/v1/runs"), down);
    QPointer<TaskTerminalsSection> failing = makeBoundTaskTerminalsSection(window.state(), other);
    shown.window.layout()->addWidget(failing);
    failing->show();
    ASSERT_TRUE(test::pumpUntil([&] { return failing->inputs().loadError.has_value(); }));
    EXPECT_TRUE(failing->inputs().loadError->startsWith(QStringLiteral("Couldn't load the terminals.")));
    // New rows show a turn after they are laid out.
    EXPECT_TRUE(test::pumpUntil([&] {
        return shownTerminalsChild(failing, QStringLiteral("task-terminals-load-failure"))
            && !shownTerminalsChild(failing, QStringLiteral("task-terminals-hint"));
    })) << "a failure is told, not \"no terminals yet\"";

    // The service is back: the next wait reads the task again without anyone pressing Retry.
    backend().clearOverrides();
    Json run = terminalsBindingRun("r3", ada.account().userId);
    run["owning_task_id"] = "t2";
    backend().store().putTerminalRun(ada.account().userId, run);
    const qsizetype reads = backend().requestsTo(QStringLiteral("/api/v1/runs"), "GET").size();
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !failing->inputs().loadError && failing->inputs().runs.size() == 1; }));
    EXPECT_GT(backend().requestsTo(QStringLiteral("/api/v1/runs"), "GET").size(), reads);
    EXPECT_TRUE(test::pumpUntil(
        [&] { return !shownTerminalsChild(failing, QStringLiteral("task-terminals-load-failure")); }));

    // A refusal that will not pass waits for Retry, which reads it again.
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(403, Json{{"detail", "No"}});
    refused.times = 1;
    backend().overrideRoute("GET", QStringLiteral("/api/v1/runs"), refused);
    spawn(window.state().read(taskTerminalsProvider).retry(QStringLiteral("t2")), "test");
    ASSERT_TRUE(test::pumpUntil([&] { return failing->inputs().loadError.has_value(); }));
    EXPECT_EQ(failing->inputs().runs.size(), 1) << "what was shown stays beside the failure";
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return !failing->inputs().loadError; }, 300));
    ASSERT_TRUE(test::pumpUntil([&] { return shownTerminalsChild(failing, QStringLiteral("task-terminals-retry")); }));
    auto* retry = qobject_cast<AppButton*>(shownTerminalsChild(failing, QStringLiteral("task-terminals-retry")));
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !failing->inputs().loadError; }));
    EXPECT_EQ(failing->inputs().runs.size(), 1);
    delete failing;
}

} // namespace
} // namespace tolvik
