#include "providers/dashboard/attention_commands.h"

#include "services/auth_http/api_error_message.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Commands over calls that only note what was sent.
struct AttentionCommandsRecorder
{
    QStringList sent;
    Json lastBody;
    std::optional<Json> edited;
    bool taskChanges = true;
    Json inviteResult = Json{{"success", true}};
    bool declines = true;
    QList<bool> invitesChanged;

    AttentionCommandTable table()
    {
        AttentionCommandCalls calls;
        calls.approve = [this](QString id, std::optional<Json> args) -> QCoro::Task<void> {
            sent << QStringLiteral("approve ") + id;
            edited = std::move(args);
            co_return;
        };
        calls.reject = [this](QString id) -> QCoro::Task<void> {
            sent << QStringLiteral("reject ") + id;
            co_return;
        };
        calls.reviewGoal = [this](QString goal, QString decision, QString reason) -> QCoro::Task<void> {
            sent << QStringLiteral("review %1 %2 [%3]").arg(goal, decision, reason);
            co_return;
        };
        calls.confirmTask = [this](QString task) -> QCoro::Task<void> {
            sent << QStringLiteral("confirm ") + task;
            co_return;
        };
        calls.unblock = [this](QString task, QString blocker, std::optional<QString> note) -> QCoro::Task<void> {
            sent << QStringLiteral("unblock %1 %2 %3").arg(task, blocker, note.value_or(QStringLiteral("-")));
            co_return;
        };
        calls.updateTaskStatus = [this](QString task, QString status) -> QCoro::Task<bool> {
            sent << QStringLiteral("status %1 %2").arg(task, status);
            co_return taskChanges;
        };
        calls.acceptInvite = [this](QString invite) -> QCoro::Task<Json> {
            sent << QStringLiteral("accept ") + invite;
            co_return inviteResult;
        };
        calls.declineInvite = [this](QString invite) -> QCoro::Task<bool> {
            sent << QStringLiteral("decline ") + invite;
            co_return declines;
        };
        calls.invitesChanged = [this](bool accepted) { invitesChanged << accepted; };
        calls.post = [this](QString path, Json body) -> QCoro::Task<void> {
            sent << QStringLiteral("post ") + path;
            lastBody = std::move(body);
            co_return;
        };
        calls.dismiss = [this](QString item) -> QCoro::Task<void> {
            sent << QStringLiteral("dismiss ") + item;
            co_return;
        };
        return attentionCommandTable(std::move(calls));
    }
};

AttentionAction attentionCommandAction(const char* command, Json args, Json extra = Json::object())
{
    Json row{{"id", "act"}, {"command", command}, {"args", std::move(args)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return *AttentionAction::tryParse(row);
}

class AttentionCommandsTest : public ::testing::Test
{
protected:
    std::optional<ActionRunner> runner(const AttentionAction& action) { return actionRunner(action, table); }
    void run(const AttentionAction& action, const QString& text = {}, bool shown = false)
    {
        const std::optional<ActionRunner> r = runner(action);
        ASSERT_TRUE(r) << action.command.toStdString();
        test::waitForTask(r->run(text, shown));
    }
    // The sentence the row would show for the failure of running the action.
    QString failure(const AttentionAction& action)
    {
        try {
            run(action);
        } catch (const std::exception& error) {
            return apiErrorMessage(error);
        }
        return {};
    }

    AttentionCommandsRecorder calls;
    AttentionCommandTable table = calls.table();
};

TEST_F(AttentionCommandsTest, OnlyKnownCommandsWithTheirArgumentsGetARunner)
{
    const struct
    {
        const char* name;
        AttentionAction action;
        bool runs;
    } cases[] = {
        {"unknown command", attentionCommandAction("task.delete", {{"task_id", "t1"}}), false},
        {"status with a blank", attentionCommandAction("task.update", {{"task_id", "t1"}, {"status", "in progress"}}), false},
        {"status by its wire name", attentionCommandAction("task.update", {{"task_id", "t1"}, {"status", "in_progress"}}), true},
        {"an unknown decision",
         attentionCommandAction("goal.review", {{"goal_id", "g1"}, {"decision", "maybe"}, {"reason", "r"}}), false},
        {"a blank required argument", attentionCommandAction("task.confirm", {{"task_id", "  "}}), false},
        {"a number is not an id", attentionCommandAction("task.confirm", {{"task_id", 7}}), false},
        {"a missing required argument", attentionCommandAction("task.unblock", {{"task_id", "t1"}}), false},
        {"the typed argument serves", attentionCommandAction("task.unblock", {{"task_id", "t1"}}, {{"text_arg", "blocker_id"}}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner(c.action).has_value(), c.runs) << c.name;
    EXPECT_EQ(table.commands.size(), 11);
}

TEST_F(AttentionCommandsTest, TypedTextFillsTheTextArgumentTrimmed)
{
    const AttentionAction asking =
        attentionCommandAction("goal.review", {{"goal_id", "g1"}, {"decision", "changes"}}, {{"text_arg", "reason"}});
    const std::optional<ActionRunner> needs = runner(asking);
    ASSERT_TRUE(needs);
    EXPECT_TRUE(needs->takesText);
    EXPECT_TRUE(needs->needsText);
    run(asking, QStringLiteral("  tighten the scope \n"));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("review g1 changes [tighten the scope]"));

    const AttentionAction stored = attentionCommandAction(
        "goal.review", {{"goal_id", "g1"}, {"decision", "approve"}, {"reason", "fine"}}, {{"text_arg", "reason"}});
    EXPECT_FALSE(runner(stored)->needsText);
    run(stored, QStringLiteral("   "));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("review g1 approve [fine]"));
    run(stored, QStringLiteral("better"));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("review g1 approve [better]"));

    const AttentionAction required = attentionCommandAction(
        "task.unblock", {{"task_id", "t1"}, {"blocker_id", "b1"}}, {{"text_arg", "note"}, {"text_required", true}});
    EXPECT_TRUE(runner(required)->needsText);
    run(required, QStringLiteral(" signed "));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("unblock t1 b1 signed"));
}

TEST_F(AttentionCommandsTest, AnApprovalSendsEditedArgumentsOnlyOnceShown)
{
    const Json edited{{"to", "team@example.com"}};
    const AttentionAction approve =
        attentionCommandAction("approval.approve", {{"approval_id", "apr-1"}, {"edited_arguments", edited}});
    ASSERT_EQ(runner(approve)->editedArguments, edited);
    run(approve);
    EXPECT_EQ(calls.sent.last(), QStringLiteral("approve apr-1"));
    EXPECT_FALSE(calls.edited);
    run(approve, {}, true);
    EXPECT_EQ(calls.edited, edited);
    EXPECT_FALSE(runner(attentionCommandAction("approval.approve", {{"approval_id", "apr-1"}}))->editedArguments);
}

TEST_F(AttentionCommandsTest, TheCommandsOwnFailuresReachTheUserAsWritten)
{
    calls.taskChanges = false;
    EXPECT_EQ(failure(attentionCommandAction("task.update", {{"task_id", "t1"}, {"status", "done"}})),
              QStringLiteral("The task was not changed."));
    calls.inviteResult = Json{{"success", false}, {"error", "This invite has expired."}};
    EXPECT_EQ(failure(attentionCommandAction("team.invite.accept", {{"invite_id", "i1"}})),
              QStringLiteral("This invite has expired."));
    calls.inviteResult = Json{{"success", false}};
    EXPECT_EQ(failure(attentionCommandAction("team.invite.accept", {{"invite_id", "i1"}})),
              QStringLiteral("The invite was not accepted."));
    calls.declines = false;
    EXPECT_EQ(failure(attentionCommandAction("team.invite.decline", {{"invite_id", "i1"}})),
              QStringLiteral("The invite was not declined."));
    EXPECT_TRUE(calls.invitesChanged.isEmpty());

    calls.inviteResult = Json{{"success", true}};
    calls.declines = true;
    EXPECT_EQ(failure(attentionCommandAction("team.invite.accept", {{"invite_id", "i1"}})), QString());
    EXPECT_EQ(failure(attentionCommandAction("team.invite.decline", {{"invite_id", "i2"}})), QString());
    EXPECT_EQ(calls.invitesChanged, (QList<bool>{true, false}));
}

TEST_F(AttentionCommandsTest, DirectCallsSendTheirBodies)
{
    run(attentionCommandAction("skill.set_reviewed", {{"pack_id", "invoices"}}));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("post /skills/invoices/reviewed"));
    EXPECT_EQ(calls.lastBody, (Json{{"reviewed", true}}));
    run(attentionCommandAction("skill.set_reviewed", {{"pack_id", "invoices"}, {"reviewed", false}}));
    EXPECT_EQ(calls.lastBody, (Json{{"reviewed", false}}));

    run(attentionCommandAction("wendo_item.resolve", {{"item_id", "w 1"}, {"answer", "keep"}, {"selected_value", nullptr}}));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("post /wendo-items/w%201/resolve"));
    EXPECT_EQ(calls.lastBody, (Json{{"answer", "keep"}, {"selected_value", nullptr}}));
    run(attentionCommandAction("wendo_item.resolve", {{"item_id", "w1"}, {"answer", "keep"}}));
    EXPECT_FALSE(calls.lastBody.contains("selected_value"));

    EXPECT_THROW(run(attentionCommandAction("skill.set_reviewed", {{"pack_id", "a/b"}})), std::exception);
    run(attentionCommandAction("attention.dismiss", {{"item_id", "other"}}));
    EXPECT_EQ(calls.sent.last(), QStringLiteral("dismiss other"));
}

} // namespace
} // namespace tolvik
