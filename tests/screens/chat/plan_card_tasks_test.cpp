#include "screens/chat/message_bubble_wiring.h"

#include "models/chat/agents/wizard_plan.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// An accepted plan's steps become tasks of the window's account, and a step repeating an
// existing top-level title stops the plan with the store's refusal.
TEST(PlanCardTasks, AnAcceptedPlanCreatesItsStepsInTheWindowsTaskStore)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    MessageBubbleContext context;
    wireAgentReplies(context, window.state());
    ASSERT_TRUE(context.contentActions.createTask);

    PlanProposal plan;
    plan.title = QStringLiteral("Launch");
    for (const QString& title : {QStringLiteral("Write the brief"), QStringLiteral("Book the venue")})
        plan.steps.append(PlanStep(title, QStringLiteral("1 week"), QStringLiteral("High"), QString(), QString()));
    const PlanCreationOutcome made = test::waitForTask(
        createPlanTasks(plan, ada.account().userId, process.clock().now(), context.contentActions.createTask));
    EXPECT_TRUE(made.succeeded) << made.message.toStdString();
    EXPECT_EQ(made.created, 2);

    const TaskState& tasks = window.state().read(taskProvider).state();
    QStringList titles;
    for (const Task& task : tasks.tasks) {
        titles.append(task->title);
        EXPECT_TRUE(devbackend::standInTaskRow(process.backend().backend().store(), task->id));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Write the brief"), QStringLiteral("Book the venue")}));

    plan.steps = {PlanStep(QStringLiteral(" book the VENUE"), QStringLiteral("1 week"), QStringLiteral("Low"), QString(),
                           QString())};
    const PlanCreationOutcome refused = test::waitForTask(
        createPlanTasks(plan, ada.account().userId, process.clock().now(), context.contentActions.createTask));
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.message,
              QStringLiteral("Failed to create plan: DuplicateTaskException: \" book the VENUE\" already exists"));
    EXPECT_EQ(window.state().read(taskProvider).state().tasks.size(), 2);
}

} // namespace
} // namespace tolvik
