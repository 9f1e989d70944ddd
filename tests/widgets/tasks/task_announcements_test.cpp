#include "screens/shell/task_announcements.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/account/account_cleanup.h"
#include "utils/json/json.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "services/account/account_cleanup.h"
#include "services/tasks/task_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

namespace tolvik {
namespace {

TEST(TaskAnnouncementsTest, ARestoredTaskIsSaidInASnackBarWhileTheRootLives)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    AccountSlots slots;
    test::SnackWindow window;
    StateContainer root;
    StateContainer state(root, {taskProvider.overrideWith([&](StateContainer&) {
                             TaskNotifierDeps deps;
                             deps.clock = &process.clock();
                             deps.scheduler = &process.clock();
                             deps.slots = &slots;
                             deps.service = &TaskService::of(ada.session());
                             deps.signedInUserId = [&ada] { return std::optional<QString>(ada.account().userId); };
                             return std::make_unique<TaskNotifier>(std::move(deps));
                         })});
    devbackend::Store& backend = process.backend().backend().store();
    TaskService& service = TaskService::of(ada.session());
    for (const char* id : {"t1", "t2"}) {
        devbackend::standInPutTask(backend, Json{{"id", id}, {"title", "Plan"},
                                                 {"created_by", ada.account().userId.toStdString()}});
        ASSERT_TRUE(test::waitForTask(service.deleteTask(QString::fromLatin1(id))));
    }
    auto* page = new QWidget(&window.window);
    showTaskAnnouncements(page, state);
    EXPECT_TRUE(test::waitForTask(state.read(taskProvider).trash().restoreTask(QStringLiteral("t1"))));
    ASSERT_TRUE(window.snacks->isShowing());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Task restored"));

    window.snacks->clear();
    delete page;
    EXPECT_TRUE(test::waitForTask(state.read(taskProvider).trash().restoreTask(QStringLiteral("t2"))));
    EXPECT_FALSE(window.snacks->isShowing());
}

// A write that shared the task with a group says so with "Undo"; the button runs the undo.
TEST(TaskAnnouncementsTest, AGroupShareIsSaidWithAnUndoThatRuns)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    AccountSlots slots;
    QStringList deleted;
    test::SnackWindow window;
    StateContainer root;
    StateContainer state(root, {taskProvider.overrideWith([&](StateContainer&) {
                             TaskNotifierDeps deps;
                             deps.clock = &process.clock();
                             deps.scheduler = &process.clock();
                             deps.slots = &slots;
                             deps.service = &TaskService::of(ada.session());
                             deps.signedInUserId = [&ada] { return std::optional<QString>(ada.account().userId); };
                             auto store = std::make_unique<TaskNotifier>(std::move(deps));
                             TaskEditLinks links;
                             links.deleteShare = [&deleted](QString shareId, QString) -> QCoro::Task<void> {
                                 deleted.append(shareId);
                                 co_return;
                             };
                             store->edits().setEditLinks(links);
                             return store;
                         })});
    auto* page = new QWidget(&window.window);
    showTaskAnnouncements(page, state);

    devbackend::Store& backend = process.backend().backend().store();
    const Json row = devbackend::standInPutTask(
        backend, Json{{"id", "t1"}, {"title", "Plan"}, {"created_by", ada.account().userId.toStdString()}});
    devbackend::standInScriptTaskWriteEffects(backend, QStringLiteral("t1"),
                                              Json::array({Json{{"share_id", "s1"}, {"team_id", "g1"}, {"name", "Design"}}}),
                                              Json());
    TaskNotifier& store = state.read(taskProvider);
    store.put({taskFromApiRow(row, process.clock().now())});
    ASSERT_TRUE(test::waitForTask(
        store.edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Ship")}})));

    ASSERT_TRUE(window.snacks->isShowing());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Shared with Design because the task is in that group"));
    QAbstractButton* undo = nullptr;
    for (QAbstractButton* button : window.snacks->currentBar()->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Undo"))
            undo = button;
    }
    ASSERT_TRUE(undo);
    undo->click();
    for (int turn = 0; turn < 50 && deleted.isEmpty(); ++turn) {
        process.clock().advanceMs(100);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(deleted, QStringList{QStringLiteral("s1")});
    delete page;
}

// A deleted task is said with "Undo"; an undo the server refuses offers "Retry", which tries again.
TEST(TaskAnnouncementsTest, ADeletedTaskOffersUndoAndARefusedUndoOffersRetry)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    AccountSlots slots;
    test::SnackWindow window;
    StateContainer root;
    StateContainer state(root, {taskProvider.overrideWith([&](StateContainer&) {
                             TaskNotifierDeps deps;
                             deps.clock = &process.clock();
                             deps.scheduler = &process.clock();
                             deps.slots = &slots;
                             deps.service = &TaskService::of(ada.session());
                             deps.signedInUserId = [&ada] { return std::optional<QString>(ada.account().userId); };
                             return std::make_unique<TaskNotifier>(std::move(deps));
                         })});
    auto* page = new QWidget(&window.window);
    showTaskAnnouncements(page, state);
    devbackend::DevBackend& backend = process.backend().backend();
    const Json row = devbackend::standInPutTask(
        backend.store(), Json{{"id", "t1"}, {"title", "Plan"}, {"created_by", ada.account().userId.toStdString()}});
    TaskNotifier& store = state.read(taskProvider);
    store.put({taskFromApiRow(row, process.clock().now())});
    const auto button = [&](const QString& text) -> QAbstractButton* {
        if (!window.snacks->isShowing())
            return nullptr;
        for (QAbstractButton* candidate : window.snacks->currentBar()->findChildren<QAbstractButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    };
    // The stand-in answers over its socket and the undo's steps run on the process's clock.
    const auto settle = [&](const std::function<bool()>& done) {
        return test::pumpUntil(
            [&] {
                process.clock().advanceMs(10);
                return done();
            },
            5000);
    };

    ASSERT_TRUE(test::waitForTask(store.trash().deleteTask(QStringLiteral("t1"))));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Task deleted"));
    QAbstractButton* undo = button(QStringLiteral("Undo"));
    ASSERT_TRUE(undo);
    backend.overrideRoute("POST", QStringLiteral("/api/v1/tasks/t1/restore"),
                          devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"}, {"message", "Down"},
                                                                                {"details", Json::object()}}}}));
    undo->click();
    ASSERT_TRUE(settle([&] { return button(QStringLiteral("Retry")) != nullptr; }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Failed to restore task"));
    EXPECT_TRUE(store.state().tasks.isEmpty());

    button(QStringLiteral("Retry"))->click();
    ASSERT_TRUE(settle([&] { return !store.state().tasks.isEmpty(); }));
    EXPECT_EQ(store.state().tasks.first()->id, QStringLiteral("t1"));
    delete page;
}

} // namespace
} // namespace tolvik
