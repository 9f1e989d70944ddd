#include "widgets/tasks/sections/task_team_section.h"

#include "dev_backend.h"
#include "models/tasks/records/task_team.h"
#include "models/user/user.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/task_editor_sections.h"
#include "services/auth/process_sign_in.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/sections/task_section_buttons.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>

namespace tolvik {
namespace {

TaskAssignment assignee(const QString& id, std::optional<QString> name, std::optional<QString> kind = std::nullopt)
{
    TaskAssignment assignment;
    assignment.id = QStringLiteral("as-") + id;
    assignment.taskId = QStringLiteral("t");
    assignment.actorId = id;
    assignment.userName = std::move(name);
    assignment.actorKind = std::move(kind);
    return assignment;
}

Instant utc(int year, int month, int day, int hour = 12)
{
    return Instant::fromMillis(QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC).toMSecsSinceEpoch());
}

TEST(TaskPersonNameTest, NamesFromTheSignedInUserThenTheCacheThenTheAssignment)
{
    TaskData data;
    data.id = QStringLiteral("t");
    data.questTeam = {assignee(QStringLiteral("bob"), QStringLiteral("Bob (stored)")),
                      assignee(QStringLiteral("nameless"), QString())};
    const Task task(std::move(data));
    User me;
    me.id = QStringLiteral("me");
    me.email = QStringLiteral("me@example.com");
    User cachedBob;
    cachedBob.id = QStringLiteral("bob");
    cachedBob.displayName = QStringLiteral("Bob Live");

    struct Case
    {
        QString id;
        std::optional<User> cached;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {QString(), std::nullopt, std::nullopt},
        {QStringLiteral("me"), std::nullopt, QStringLiteral("me@example.com")}, // empty display name: the e-mail
        {QStringLiteral("bob"), cachedBob, QStringLiteral("Bob Live")},
        {QStringLiteral("bob"), std::nullopt, QStringLiteral("Bob (stored)")},
        {QStringLiteral("nameless"), std::nullopt, std::nullopt},
        {QStringLiteral("stranger"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskPersonName(c.id, task, c.cached, me), c.expected) << c.id.toStdString();
}

TEST(TaskCreatedDateTest, ReadsTheUtcDay)
{
    EXPECT_EQ(taskCreatedDate(utc(2025, 3, 5)), QStringLiteral("5 Mar 2025"));
    EXPECT_EQ(taskCreatedDate(utc(2024, 12, 31, 23)), QStringLiteral("31 Dec 2024"));
}

TEST(TaskTeamSectionTest, PillsAndTheAddPillFollowRightsAndAssignment)
{
    TaskTeamSectionInputs inputs;
    inputs.assignments = {assignee(QStringLiteral("bob"), QString()),
                          assignee(QStringLiteral("a7"), QStringLiteral("Scout"), QStringLiteral("agent"))};
    inputs.currentUserId = QStringLiteral("me");
    inputs.createdAt = utc(2025, 3, 5);
    inputs.canInvite = true;
    TaskTeamSection section(inputs);
    EXPECT_EQ(section.pillTexts(), (QStringList{QStringLiteral("Unknown"), QStringLiteral("Scout · Agent")}));
    EXPECT_EQ(section.addPill(), nullptr) << "a user who may not edit gets no pill";
    EXPECT_EQ(section.createdLine(), QStringLiteral("Created on 5 Mar 2025"));

    struct Case
    {
        bool assigned;
        bool canInvite;
        std::optional<QString> pill;
    };
    for (const Case& c : {Case{false, true, QStringLiteral("Assign yourself")},
                          Case{true, true, QStringLiteral("Add teammate")}, Case{true, false, std::nullopt}}) {
        TaskTeamSectionInputs next = inputs;
        next.canEdit = true;
        next.canInvite = c.canInvite;
        if (c.assigned)
            next.assignments.append(assignee(QStringLiteral("me"), QStringLiteral("Me")));
        next.creatorName = QStringLiteral("Ada");
        section.setInputs(next);
        TaskSectionAddPill* pill = section.addPill();
        EXPECT_EQ(pill ? std::optional<QString>(pill->label()) : std::nullopt, c.pill);
        EXPECT_EQ(section.createdLine(), QStringLiteral("Created by Ada on 5 Mar 2025"));
    }
}

// Ada may edit task "t", which Bob and Carl work on.
class TaskTeamBindingTest : public ::testing::Test
{
protected:
    TaskTeamBindingTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        Json assignments = Json::array();
        for (const auto* who : {&bob, &carl})
            assignments.push_back(Json{{"id", "as-" + who->account().userId.toStdString()},
                                       {"task_id", "t"},
                                       {"actor_id", who->account().userId.toStdString()},
                                       {"actor_kind", "user"},
                                       {"assigned_by", ada.account().userId.toStdString()},
                                       {"assigned_at", "2025-03-05T10:00:00Z"},
                                       {"user_name", "Someone"}});
        devbackend::standInPutTask(process.backend()->store(),
                                   Json{{"id", "t"}, {"title", "Launch"},
                                        {"created_by", ada.account().userId.toStdString()},
                                        {"task_assignments", assignments}});
        // The store's first load ends before the page reads the task from it.
        TaskNotifier& store = window.state().read(taskProvider);
        EXPECT_TRUE(test::pumpUntil([&] { return store.state().taskById(QStringLiteral("t")).has_value(); }));
        EXPECT_TRUE(test::pumpUntil([&] { return !store.state().isLoading; }));
        task = store.state().taskById(QStringLiteral("t")).value_or(Task());
    }
    ~TaskTeamBindingTest() override { window.signOut(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    test::TestSignIn carl{process, process.account(QStringLiteral("carl@example.com"), QStringLiteral("Carl"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
    Task task;
};

TEST_F(TaskTeamBindingTest, AssignYourselfLeavesTheUserAsTheOnlyAssignee)
{
    ASSERT_EQ(task->questTeam.size(), 2);
    std::unique_ptr<TaskTeamSection> section(makeBoundTeamSection(window.state(), task, true));
    ASSERT_NE(section->addPill(), nullptr);
    ASSERT_EQ(section->addPill()->label(), QStringLiteral("Assign yourself"));

    const QString me = ada.account().userId;
    Q_EMIT section->assignSelfRequested();
    Q_EMIT section->assignSelfRequested(); // ignored: one assignment at a time
    ASSERT_TRUE(test::pumpUntil([&] { return section->busyPills() == QStringList{me}; }))
        << "the user's own pill turns while the assignment runs";
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> held = window.state().read(taskProvider).state().taskById(QStringLiteral("t"));
        return held && (*held)->questTeam.size() == 1 && (*held)->questTeam.first().actorId == me &&
               !section->inputs().assigningUserId;
    }));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t/assignments"), "POST").size(), 1);
    const std::optional<devbackend::TaskRecord> stored = process.backend()->store().task(QStringLiteral("t"));
    ASSERT_TRUE(stored);
    const Json& rows = stored->row["task_assignments"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value("actor_id", ""), me.toStdString());
    EXPECT_TRUE(section->busyPills().isEmpty());
    ASSERT_NE(section->addPill(), nullptr);
    EXPECT_EQ(section->addPill()->label(), QStringLiteral("Add teammate")) << "assigned: the invite dialog is offered";
}

TEST(TaskTeamSignedOutTest, AssignYourselfSignedOutDoesNothing)
{
    test::TestProcessContext process;
    test::TestWindow window{process};
    TaskData data;
    data.id = QStringLiteral("t");
    std::unique_ptr<TaskTeamSection> section(makeBoundTeamSection(window.state(), Task(std::move(data)), true));
    ASSERT_NE(section->addPill(), nullptr);
    Q_EMIT section->assignSelfRequested();
    test::pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(section->inputs().assigningUserId);
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t/assignments")).isEmpty());
}

} // namespace
} // namespace tolvik
