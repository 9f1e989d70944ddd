#include "providers/dashboard/attention_commands.h"

#include "models/tasks/records/new_task.h"
#include "providers/agent_turns/approval_calls.h"
#include "providers/dashboard/attention_service_provider.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_notifier_edits.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/team_providers.h"
#include "services/backend/backend_json_client.h"
#include "services/blockers/blockers_service.h"
#include "services/auth_http/api_error_message.h"
#include "services/dashboard/attention_service.h"
#include "services/goals/goals_service.h"
#include "services/tasks/task_service.h"
#include "utils/json/arg_text.h"
#include "utils/json/json_read.h"
#include "services/auth_http/send_withheld_exception.h"

#include <QPointer>

#include <array>

namespace tolvik {

namespace {

constexpr std::array<const char*, 6> attentionCommandStatuses{"backlog", "todo", "in_progress", "testing", "done",
                                                              "cancelled"};
constexpr std::array<const char*, 3> attentionCommandDecisions{"approve", "changes", "decline"};

template<std::size_t N>
bool attentionCommandNamed(const Json& args, const char* key, const std::array<const char*, N>& names)
{
    const std::optional<QString> value = argText(args, key);
    if (!value)
        return false;
    for (const char* name : names) {
        if (*value == QLatin1String(name))
            return true;
    }
    return false;
}

QString attentionCommandArg(const Json& args, const char* key)
{
    return argText(args, key).value_or(QString());
}

} // namespace

std::optional<ActionRunner> actionRunner(const AttentionAction& action, const AttentionCommandTable& table)
{
    const auto found = table.commands.constFind(action.command);
    if (found == table.commands.constEnd())
        return std::nullopt;
    const AttentionCommand& command = *found;
    for (const QString& name : command.required) {
        if (name != action.textArg && !argText(action.args, name.toStdString().c_str()))
            return std::nullopt;
    }
    if (command.accepts && !command.accepts(action.args))
        return std::nullopt;

    ActionRunner runner;
    runner.takesText = action.textArg.has_value();
    runner.needsText =
        action.textArg && (action.textRequired || (command.required.contains(*action.textArg) &&
                                                    !argText(action.args, action.textArg->toStdString().c_str())));
    const bool approval = action.command == QLatin1String("approval.approve");
    const Json* edited = JsonRead::object(action.args, "edited_arguments");
    if (approval && edited)
        runner.editedArguments = *edited;
    runner.run = [run = command.run, args = action.args, textArg = action.textArg, approval](
                     QString text, bool editedShown) -> QCoro::Task<void> {
        Json sent = args;
        const QString trimmed = text.trimmed();
        if (textArg && !trimmed.isEmpty())
            sent[textArg->toStdString()] = trimmed.toStdString();
        // Arguments the user never saw are not approved on their behalf.
        if (approval && !editedShown && sent.is_object())
            sent.erase("edited_arguments");
        co_await run(std::move(sent));
    };
    return runner;
}

AttentionCommandTable attentionCommandTable(AttentionCommandCalls calls)
{
    auto c = std::make_shared<AttentionCommandCalls>(std::move(calls));
    AttentionCommandTable table;
    auto add = [&table](const char* name, QStringList required, std::function<bool(const Json&)> accepts,
                        std::function<QCoro::Task<void>(Json)> run) {
        table.commands.insert(QString::fromLatin1(name), AttentionCommand{std::move(required), std::move(accepts), std::move(run)});
    };
    add("approval.approve", {QStringLiteral("approval_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        const Json* edited = JsonRead::object(args, "edited_arguments");
        std::optional<Json> arguments = edited ? std::optional<Json>(*edited) : std::nullopt;
        co_await c->approve(attentionCommandArg(args, "approval_id"), std::move(arguments));
    });
    add("approval.reject", {QStringLiteral("approval_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        co_await c->reject(attentionCommandArg(args, "approval_id"));
    });
    add("goal.review", {QStringLiteral("goal_id"), QStringLiteral("decision"), QStringLiteral("reason")},
        [](const Json& args) { return attentionCommandNamed(args, "decision", attentionCommandDecisions); },
        [c](Json args) -> QCoro::Task<void> {
            co_await c->reviewGoal(attentionCommandArg(args, "goal_id"), attentionCommandArg(args, "decision"),
                                   attentionCommandArg(args, "reason"));
        });
    add("task.confirm", {QStringLiteral("task_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        co_await c->confirmTask(attentionCommandArg(args, "task_id"));
    });
    add("task.unblock", {QStringLiteral("task_id"), QStringLiteral("blocker_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        co_await c->unblock(attentionCommandArg(args, "task_id"), attentionCommandArg(args, "blocker_id"),
                            argText(args, "note"));
    });
    add("task.update", {QStringLiteral("task_id"), QStringLiteral("status")},
        [](const Json& args) { return attentionCommandNamed(args, "status", attentionCommandStatuses); },
        [c](Json args) -> QCoro::Task<void> {
            const bool changed =
                co_await c->updateTaskStatus(attentionCommandArg(args, "task_id"), attentionCommandArg(args, "status"));
            if (!changed)
                throw UserFacingError(QStringLiteral("The task was not changed."));
        });
    add("team.invite.accept", {QStringLiteral("invite_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        const Json result = co_await c->acceptInvite(attentionCommandArg(args, "invite_id"));
        if (!JsonRead::boolean(result, "success").value_or(false)) {
            const std::optional<QString> error = argText(result, "error");
            throw UserFacingError(error.value_or(QStringLiteral("The invite was not accepted.")));
        }
        if (c->invitesChanged)
            c->invitesChanged(true);
    });
    add("team.invite.decline", {QStringLiteral("invite_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        const bool declined = co_await c->declineInvite(attentionCommandArg(args, "invite_id"));
        if (!declined)
            throw UserFacingError(QStringLiteral("The invite was not declined."));
        if (c->invitesChanged)
            c->invitesChanged(false);
    });
    add("skill.set_reviewed", {QStringLiteral("pack_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        const bool reviewed = JsonRead::boolean(args, "reviewed") != std::optional<bool>(false);
        Json payload{{"reviewed", reviewed}};
        co_await c->post(QStringLiteral("/skills/") + BackendJsonClient::pathPart(attentionCommandArg(args, "pack_id")) +
                             QStringLiteral("/reviewed"),
                         std::move(payload));
    });
    add("attention.dismiss", {QStringLiteral("item_id")}, {}, [c](Json args) -> QCoro::Task<void> {
        co_await c->dismiss(attentionCommandArg(args, "item_id"));
    });
    add("wendo_item.resolve", {QStringLiteral("item_id"), QStringLiteral("answer")}, {}, [c](Json args) -> QCoro::Task<void> {
        Json body{{"answer", attentionCommandArg(args, "answer").toStdString()}};
        if (args.is_object() && args.contains("selected_value"))
            body["selected_value"] = args["selected_value"];
        co_await c->post(QStringLiteral("/wendo-items/") + BackendJsonClient::pathPart(attentionCommandArg(args, "item_id")) +
                             QStringLiteral("/resolve"),
                         std::move(body));
    });
    return table;
}

namespace {

AttentionCommandCalls attentionWindowCommandCalls(StateContainer& container)
{
    QPointer<StateContainer> window(&container);
    auto session = [window]() -> AccountSession& {
        if (!window)
            throw NotSignedInException();
        return requireSession(*window);
    };
    AttentionCommandCalls calls;
    calls.approve = [window](QString id, std::optional<Json> edited) -> QCoro::Task<void> {
        if (!window)
            throw NotSignedInException();
        co_await resolvedApprovalCalls(*window).approve(std::move(id), std::move(edited), false);
    };
    calls.reject = [window](QString id) -> QCoro::Task<void> {
        if (!window)
            throw NotSignedInException();
        co_await resolvedApprovalCalls(*window).reject(std::move(id));
    };
    calls.reviewGoal = [session](QString goalId, QString decision, QString reason) -> QCoro::Task<void> {
        const GoalReviewDecision named = decision == QLatin1String("approve")   ? GoalReviewDecision::approve
                                         : decision == QLatin1String("changes") ? GoalReviewDecision::changes
                                                                                : GoalReviewDecision::decline;
        co_await GoalsService::of(session()).reviewGoal(std::move(goalId), named, std::move(reason));
    };
    calls.confirmTask = [session](QString taskId) -> QCoro::Task<void> {
        co_await TaskService::of(session()).confirmTask(std::move(taskId));
    };
    calls.unblock = [session](QString taskId, QString blockerId, std::optional<QString> note) -> QCoro::Task<void> {
        co_await BlockersService::of(session()).unblock(std::move(taskId), std::move(blockerId), std::move(note));
    };
    calls.updateTaskStatus = [window](QString taskId, QString statusWire) -> QCoro::Task<bool> {
        const std::optional<TaskStatus> status = taskStatusFromWire(statusWire);
        if (!window || !status)
            co_return false;
        co_return co_await window->read(taskProvider).edits().updateTaskStatus(std::move(taskId), *status, true);
    };
    const InviteAnswers invites = windowInviteAnswers(container);
    calls.acceptInvite = invites.accept;
    calls.declineInvite = invites.decline;
    calls.invitesChanged = [window](bool accepted) {
        if (!window)
            return;
        window->read(myInvitesProvider).reload();
        if (accepted)
            startTeamsRefresh(*window);
    };
    calls.post = [tokens = windowTokensAtCall(container)](QString path, Json body) -> QCoro::Task<void> {
        const BackendJsonClient client(tokens);
        co_await client.post(std::move(path), std::move(body));
    };
    calls.dismiss = [window](QString itemId) -> QCoro::Task<void> {
        if (!window)
            throw NotSignedInException();
        co_await window->read(attentionServiceProvider).state()->dismiss(std::move(itemId));
    };
    return calls;
}

} // namespace

const Provider<ValueNotifier<AttentionCommandTable>> attentionCommandsProvider{
    "attentionCommandsProvider", [](StateContainer& c) {
        return std::make_unique<ValueNotifier<AttentionCommandTable>>(attentionCommandTable(attentionWindowCommandCalls(c)));
    }};

} // namespace tolvik
