#include "providers/tasks/store/task_assign_users.h"

#include "dev_backend.h"
#include "models/user/user.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tolvik {
namespace {

QSet<QString> asSet(const QStringList& ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

// Ada owns task "t"; Bob and Carl are people she can put on it.
class TaskAssignUsersTest : public ::testing::Test
{
protected:
    TaskAssignUsersTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        devbackend::standInPutTask(store(), Json{{"id", "t"}, {"title", "Launch"},
                                                 {"created_by", ada.account().userId.toStdString()}});
        TaskData data;
        data.id = QStringLiteral("t");
        data.title = QStringLiteral("Launch");
        data.createdBy = ada.account().userId;
        task = Task(std::move(data));
        window.state().read(taskProvider).put({task});
    }
    ~TaskAssignUsersTest() override { window.signOut(); }

    devbackend::Store& store() { return process.backend()->store(); }
    User person(const test::TestSignIn& who, const QString& name)
    {
        User user;
        user.id = who.account().userId;
        user.displayName = name;
        return user;
    }
    QString makeRoom()
    {
        return test::waitForTask(sessionOf(window.state())->chat().materializePendingTaskChat(QStringLiteral("t")));
    }
    TaskAssignResult assign(QList<User> users, QHash<QString, std::optional<QString>> roles = {})
    {
        return test::waitForTask(assignUsersToTask(window.state(), task, std::move(users), std::move(roles), {}));
    }
    QString assignmentsPath() const { return QStringLiteral("/api/v1/tasks/t/assignments"); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    test::TestSignIn carl{process, process.account(QStringLiteral("carl@example.com"), QStringLiteral("Carl"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
    Task task;
};

TEST_F(TaskAssignUsersTest, ASecondRefusalStillSendsBothAndLeavesTheRoomAlone)
{
    const QString room = makeRoom();
    store().addParticipant(room, carl.account().userId, QStringLiteral("member"), 0);
    const QSet<QString> before = asSet(store().participants(room));
    devbackend::DevBackend* backend = &process.backend().backend();
    int answered = 0;
    QObject::connect(backend, &devbackend::DevBackend::requestAnswered, backend,
                     [&](const devbackend::HttpRequest& request, int) {
        if (request.method == "POST" && request.path == assignmentsPath() && ++answered == 1)
            backend->overrideRoute("POST", assignmentsPath(), devbackend::ScriptedAnswer::json(500, Json::object()));
    });

    const TaskAssignResult result = assign({person(bob, "Bob"), person(carl, "Carl")});

    EXPECT_EQ(result.outcome, TaskAssignOutcome::someFailed);
    EXPECT_EQ(taskAssignMessage(result, 2), QStringLiteral("Some users could not be assigned"));
    EXPECT_EQ(backend->requestsTo(assignmentsPath(), "POST").size(), 2);
    EXPECT_EQ(asSet(store().participants(room)), before) << "nobody joins or leaves after a failed assignment";
}

TEST_F(TaskAssignUsersTest, OneAssigneeMakesTheRoomWithOwnerAndAssigneeButNoAgent)
{
    Json row = Json{{"id", "t"}, {"title", "Launch"}, {"created_by", ada.account().userId.toStdString()}};
    row["task_assignments"] = Json::array({Json{{"id", "a1"}, {"task_id", "t"}, {"actor_id", "agent-7"},
                                                {"actor_kind", "agent"}, {"user_name", "Scout"}, {"assigned_by", "x"},
                                                {"assigned_at", "2025-03-05T10:00:00Z"}}});
    devbackend::standInPutTask(store(), row);

    QHash<QString, std::optional<QString>> roles;
    roles.insert(bob.account().userId, QStringLiteral("design"));
    const TaskAssignResult result = assign({person(bob, "Bob")}, roles);

    ASSERT_EQ(result.outcome, TaskAssignOutcome::assigned);
    EXPECT_EQ(taskAssignMessage(result, 1), QStringLiteral("Assigned 1 user(s) to task - notification sent"));
    const auto posts = process.backend()->requestsTo(assignmentsPath(), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = Json::parse(posts.first().body.toStdString());
    EXPECT_EQ(body.value("role", ""), "design");
    EXPECT_EQ(body.value("assigned_by", ""), ada.account().userId.toStdString());

    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> held = window.state().read(taskProvider).state().taskById(QStringLiteral("t"));
        return held && (*held)->chatRoomId.has_value();
    }));
    const QString room = *(*window.state().read(taskProvider).state().taskById(QStringLiteral("t")))->chatRoomId;
    EXPECT_EQ(asSet(store().participants(room)), asSet({ada.account().userId, bob.account().userId}));
}

TEST_F(TaskAssignUsersTest, AStrangerLeavesTheRoomUnlessTheAssignmentsCannotBeRead)
{
    for (const bool readFails : {true, false}) {
        SCOPED_TRACE(readFails ? "assignments unreadable" : "assignments read");
        const QString room = makeRoom();
        store().addParticipant(room, carl.account().userId, QStringLiteral("member"), 0);
        if (readFails)
            process.backend()->overrideRoute("GET", assignmentsPath(),
                                             devbackend::ScriptedAnswer::json(500, Json::object()));

        const TaskAssignResult result = assign({person(bob, "Bob")});

        EXPECT_EQ(result.outcome, TaskAssignOutcome::assigned) << "the assignment stands either way";
        const QSet<QString> members = asSet(store().participants(room));
        EXPECT_EQ(members.contains(carl.account().userId), readFails);
        EXPECT_EQ(members.contains(bob.account().userId), !readFails);
    }
}

TEST_F(TaskAssignUsersTest, NobodyChosenSendsNothing)
{
    EXPECT_EQ(assign({}).outcome, TaskAssignOutcome::skipped);
    EXPECT_TRUE(process.backend()->requestsTo(assignmentsPath()).isEmpty());
}

} // namespace
} // namespace tolvik
