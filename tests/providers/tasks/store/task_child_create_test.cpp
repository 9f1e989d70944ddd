#include "providers/tasks/store/task_child_create.h"

#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/title_focus.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/create_task_and_open.h"
#include "providers/tasks/links/task_chat_links_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/process_sign_in.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

namespace tolvik {
namespace {

struct TaskChildOpened
{
    TaskChildKind kind;
    QString id;
};

// Ada is signed in to a window with Acme active; "p" is her task there, held by the window's store.
class TaskChildCreateTest : public ::testing::Test
{
protected:
    TaskChildCreateTest()
    {
        window.signIn(ada);
        shownProcess = process_sign_in::show(ada.client());
        me = ada.account().userId;
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
        devbackend::standInPutTask(store(), Json{{"id", "p"},
                                                 {"title", "Parent"},
                                                 {"created_by", me.toStdString()},
                                                 {"team_id", acme.toStdString()}});
        TaskData data;
        data.id = QStringLiteral("p");
        data.title = QStringLiteral("Parent");
        data.teamId = acme;
        data.createdBy = me;
        parent = Task(std::move(data));
        tasks().put({parent});
        stopNotices = tasks().edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });
    }

    ~TaskChildCreateTest() override
    {
        stopNotices();
        // A create runs on after its row lands (the creator's assignment, the read back): it ends
        // before the session and its sign-in client go.
        EXPECT_TRUE(test::pumpUntil([this] { return tasks().state().pendingCreates.isEmpty(); }));
        window.signOut();
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    StateContainer& state() { return window.state(); }
    TaskNotifier& tasks() { return state().read(taskProvider); }
    TaskChildOptions recording(const QString& title = {})
    {
        TaskChildOptions options;
        options.title = title;
        options.onOpen = [this](TaskChildKind kind, const QString& id) { opened.append({kind, id}); };
        return options;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shownProcess;
    QString me;
    QString acme;
    Task parent;
    QStringList notices;
    QList<TaskChildOpened> opened;
    std::function<void()> stopNotices;
};

TEST_F(TaskChildCreateTest, ASubtaskWithoutTitleIsCreatedAndItsTitleTakesTheFocusOnce)
{
    ASSERT_TRUE(test::waitForTask(createTaskChild(state(), TaskChildKind::subtask, parent, recording())));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().kind, TaskChildKind::subtask);
    const QString id = opened.first().id;
    const std::optional<Task> held = tasks().state().taskById(id);
    ASSERT_TRUE(held);
    EXPECT_EQ((*held)->title, QString());
    EXPECT_EQ((*held)->parentLinkIds, QStringList{QStringLiteral("p")});
    EXPECT_TRUE(test::pumpUntil([&] { return devbackend::standInTaskRow(store(), id).has_value(); }))
        << "the server create goes out with the empty title";

    EXPECT_FALSE(claimTitleFocus(state(), QStringLiteral("someone-else")));
    EXPECT_EQ(pendingTitleFocus(state()).pending(), id) << "a different id leaves the slot as it was";
    EXPECT_TRUE(claimTitleFocus(state(), id));
    EXPECT_FALSE(claimTitleFocus(state(), id)) << "only the first page of the new task grabs the focus";
    EXPECT_FALSE(pendingTitleFocus(state()).pending());
}

TEST_F(TaskChildCreateTest, AThreadIsOpenedAndTheTaskChatLinksAreReadAgain)
{
    QPointer<TaskChatLinks> before = &state().read(taskChatLinksProvider(TaskIds{"p"}));
    ASSERT_TRUE(test::pumpUntil([&] { return !before->state().isLoading; }));
    const auto linkReads = [this] { return backend()->requestsTo(QStringLiteral("/api/v1/tasks/chat-links"), "GET").size(); };
    const qsizetype readsBefore = linkReads();

    ASSERT_TRUE(test::waitForTask(createTaskChild(state(), TaskChildKind::thread, parent, recording(QStringLiteral("Design")))));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().kind, TaskChildKind::thread);
    const std::optional<devbackend::RoomRecord> room = store().room(opened.first().id);
    ASSERT_TRUE(room) << "onOpen gets the new room's id";
    EXPECT_EQ(room->name, QStringLiteral("Design"));
    EXPECT_EQ(store().roomExtras(room->id)["task_id"], "p");

    EXPECT_TRUE(before.isNull()) << "the links held before are dropped";
    TaskChatLinks& after = state().read(taskChatLinksProvider(TaskIds{"p"}));
    EXPECT_TRUE(test::pumpUntil([&] { return !after.state().isLoading; }));
    EXPECT_EQ(linkReads(), readsBefore + 1) << "the task's links are read again for its rows";
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskChildCreateTest, AFailedThreadOrDocumentShowsTheNoticeAndOpensNothing)
{
    struct Case
    {
        TaskChildKind kind;
        QString path;
        const char* notice;
    };
    const QList<Case> cases{
        {TaskChildKind::thread, QStringLiteral("/api/v1/chat/task-thread"), "Couldn't create the thread"},
        {TaskChildKind::document, QStringLiteral("/api/v1/documents/"), "Couldn't create the document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        notices.clear();
        opened.clear();
        backend()->overrideRoute("POST", c.path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
        EXPECT_FALSE(test::waitForTask(createTaskChild(state(), c.kind, parent, recording(QStringLiteral("Notes")))));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(c.notice)});
        EXPECT_TRUE(opened.isEmpty());
    }
    const Json row = devbackend::standInTaskRow(store(), QStringLiteral("p")).value();
    EXPECT_TRUE(!row.contains("attached_document_ids") || row["attached_document_ids"].empty());
}

TEST_F(TaskChildCreateTest, ANewDocumentIsAppendedToTheListTheServerHoldsNow)
{
    // Someone attached "theirs" meanwhile: the window's copy of the task does not know it.
    devbackend::standInPutTask(store(), Json{{"id", "p"},
                                             {"title", "Parent"},
                                             {"created_by", me.toStdString()},
                                             {"team_id", acme.toStdString()},
                                             {"attached_document_ids", Json::array({"theirs"})}});
    ASSERT_TRUE(tasks().state().taskById(QStringLiteral("p")).value()->attachedDocumentIds.isEmpty());
    // And their write lands between our read and our write once: the edit is read and made again.
    backend()->overrideRoute("PUT", QStringLiteral("/api/v1/tasks/p"),
                             devbackend::ScriptedAnswer::json(
                                 412, Json{{"error", {{"code", "precondition_failed"}, {"message", "m"}, {"details", Json::object()}}}}));

    ASSERT_TRUE(test::waitForTask(createTaskChild(state(), TaskChildKind::document, parent, recording(QStringLiteral("Spec notes")))));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().kind, TaskChildKind::document);
    const QString documentId = opened.first().id;
    EXPECT_FALSE(documentId.isEmpty());
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("p")).value()["attached_document_ids"],
              Json::array({"theirs", documentId.toStdString()}));
    EXPECT_EQ(tasks().state().taskById(QStringLiteral("p")).value()->attachedDocumentIds,
              (QStringList{QStringLiteral("theirs"), documentId}))
        << "the store takes the written task";
    EXPECT_TRUE(notices.isEmpty()) << "the attach is silent";
}

TEST_F(TaskChildCreateTest, ADocumentChildMayStartWithoutATitle)
{
    // The row menu adds a page untitled; its title is typed on the page that opens.
    ASSERT_TRUE(test::waitForTask(createTaskChild(state(), TaskChildKind::document, parent, recording(QString()))));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().kind, TaskChildKind::document);
    EXPECT_TRUE(notices.isEmpty());
}

class CreateTaskAndOpenTest : public TaskChildCreateTest
{
protected:
    TaskOpenView view()
    {
        TaskOpenView shown;
        shown.caller = caller.get();
        shown.go = [this](const QString& location) { locations.append(location); };
        return shown;
    }

    std::unique_ptr<QObject> caller = std::make_unique<QObject>();
    QStringList locations;
};

TEST_F(CreateTaskAndOpenTest, TheTemplatesLensMakesATemplateIgnoringTheTaskValues)
{
    tasks().view().setFiltersOpen(true);
    tasks().view().setFiltersSheetOpen(true);
    CreateTaskAndOpenOptions options;
    options.lens = TaskLens::templates;
    options.parentIds = QStringList{QStringLiteral("p")};
    options.status = TaskStatus::inProgress;
    options.priority = TaskPriority::urgent;
    options.subTeamId = QStringLiteral("sub");
    options.assignees = QList<TaskAssignment>();

    const std::optional<QString> id = test::waitForTask(createTaskAndOpen(view(), state(), options));
    ASSERT_TRUE(id);
    const auto templ = std::find_if(tasks().state().templates.cbegin(), tasks().state().templates.cend(),
                                    [&](const Task& t) { return t->id == *id; });
    ASSERT_NE(templ, tasks().state().templates.cend());
    EXPECT_TRUE((*templ)->isTemplate);
    EXPECT_TRUE((*templ)->parentLinkIds.isEmpty());
    EXPECT_EQ((*templ)->status, TaskStatus::todo);
    EXPECT_EQ((*templ)->priority, TaskPriority::none);
    EXPECT_FALSE((*templ)->subTeamId);
    EXPECT_FALSE(tasks().state().taskById(QStringLiteral("p")).value()->subtaskIds.contains(*id));
    EXPECT_EQ(locations, QStringList{QStringLiteral("/tasks/") + *id});
    EXPECT_FALSE(tasks().state().filtersOpen);
    EXPECT_FALSE(tasks().state().filtersSheetOpen);
    EXPECT_EQ(pendingTitleFocus(state()).pending(), id);
}

TEST_F(CreateTaskAndOpenTest, TheTasksLensMakesATaskWithTheGivenValuesOrTheDefaults)
{
    CreateTaskAndOpenOptions given;
    given.parentIds = QStringList{QStringLiteral("p")};
    given.status = TaskStatus::inProgress;
    given.priority = TaskPriority::high;
    const std::optional<QString> first = test::waitForTask(createTaskAndOpen(view(), state(), given));
    ASSERT_TRUE(first);
    const Task made = tasks().state().taskById(*first).value();
    EXPECT_EQ(made->status, TaskStatus::inProgress);
    EXPECT_EQ(made->priority, TaskPriority::high);
    EXPECT_EQ(made->parentLinkIds, QStringList{QStringLiteral("p")});

    const std::optional<QString> second = test::waitForTask(createTaskAndOpen(view(), state()));
    ASSERT_TRUE(second);
    const Task plain = tasks().state().taskById(*second).value();
    EXPECT_EQ(plain->status, TaskStatus::todo);
    EXPECT_EQ(plain->priority, TaskPriority::none);
    EXPECT_TRUE(plain->parentLinkIds.isEmpty());
    EXPECT_EQ(locations, (QStringList{QStringLiteral("/tasks/") + *first, QStringLiteral("/tasks/") + *second}));
    EXPECT_EQ(pendingTitleFocus(state()).pending(), second) << "the later creation takes the focus";
}

TEST_F(CreateTaskAndOpenTest, NothingOpensForACallerThatIsGone)
{
    TaskOpenView gone = view();
    caller.reset();
    EXPECT_FALSE(test::waitForTask(createTaskAndOpen(gone, state())));
    EXPECT_TRUE(locations.isEmpty());
    EXPECT_FALSE(pendingTitleFocus(state()).pending());
}

} // namespace
} // namespace tolvik
