#include "screens/tasks/editor/task_editor_sections.h"

#include "core/features/app_feature.h"
#include "models/work/work_ref.h"
#include "providers/agents/agent_task_list_notifier.h"
#include "providers/agents/agent_trigger_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/processes/automation_error_text.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/auth/auth_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "models/tasks/records/task_team.h"
#include "widgets/tasks/sections/task_team_section.h"
#include "widgets/tasks/sections/task_decisions_section.h"
#include "providers/session/account_session_provider.h"
#include "providers/tasks/links/task_property_calls.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/list/task_suggestions_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/automations/create_trigger_sheet.h"
#include "screens/tasks/editor/task_invite_user_modal.h"
#include "screens/links/link_opening.h"
#include "utils/async/spawn.h"
#include "widgets/agents/alert_url_dialog.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/sections/task_automations_section.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "widgets/tasks/sections/task_suggestion_list.h"

#include "utils/logging/logging.h"
#include "utils/net/public_hosts.h"
#include "core/links/desktop_links.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QSet>
#include <QTimer>

#include <exception>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskEditorSectionsLog, "tolvik.tasks.editor.sections")

TaskSubtasksSectionInputs subtasksInputs(StateContainer& state, const Task& task, bool canEdit, bool expandRows)
{
    const TaskState& s = state.read(taskProvider).state();
    TaskSubtasksSectionInputs inputs;
    inputs.task = task;
    inputs.canEdit = canEdit;
    inputs.expandRows = expandRows;
    inputs.showRewards = state.read(isGamificationAvailableProvider).state();
    for (auto it = s.subtasksByParent.cbegin(); it != s.subtasksByParent.cend(); ++it)
        inputs.childrenByParent.insert(it.key(), it.value());
    // The page's own children also take what the store holds with this parent (a create shows at once).
    QList<Task> own = inputs.childrenByParent.value(task->id);
    QSet<QString> seen;
    for (const Task& child : own)
        seen.insert(child->id);
    bool grew = false;
    for (const Task& held : s.tasks)
        if (held->parentLinkIds.contains(task->id) && !seen.contains(held->id)) {
            own.append(held);
            seen.insert(held->id);
            grew = true;
        }
    own.removeIf([](const Task& child) { return child->deletedAt.has_value(); });
    if (grew || inputs.childrenByParent.contains(task->id))
        inputs.childrenByParent.insert(task->id, own);
    if (state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)).state().available) {
        const QList<SubjectStage> stages = state.read(stagesProvider).state().taskStages.value(task->id);
        if (!stages.isEmpty())
            inputs.stage = stages.first();
    }
    QPointer<StateContainer> container(&state);
    inputs.canChangeStatus = [container](const Task& child) {
        return !container || taskMirrorAccess(*container, child, false).canChange(MirroredTaskField::status);
    };
    inputs.claimTitleFocus = [container](const QString& id) { return container && claimTitleFocus(*container, id); };
    return inputs;
}

RouterView* routerOver(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* router = qobject_cast<RouterView*>(at))
            return router;
    return nullptr;
}

QCoro::Task<void> acceptSuggestions(QPointer<TaskSuggestionList> list, QPointer<TaskSuggestionsNotifier> store,
                                    QString taskId, QList<TaskSuggestion> suggestions)
{
    std::exception_ptr failure;
    if (store) {
        try {
            co_await store->accept(taskId, suggestions);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (list)
        list->acceptFinished();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

TaskSubtasksSection* makeBoundSubtasksSection(StateContainer& state, const Task& task, bool canEdit, bool expandRows,
                                              QList<QWidget*> footer, std::function<void(const Task&)> openSubtask)
{
    auto* suggestions = new TaskSuggestionList;
    auto* section = new TaskSubtasksSection(subtasksInputs(state, task, canEdit, expandRows), suggestions, std::move(footer));
    QPointer<TaskSubtasksSection> guard(section);
    QPointer<StateContainer> container(&state);
    QPointer<TaskNotifier> store(&state.read(taskProvider));
    QPointer<TaskSuggestionsNotifier> suggested(&state.read(taskSuggestionsProvider));
    const QString taskId = task->id;

    // Redraws at most once a turn, whatever changed.
    auto* redraw = new QTimer(section);
    redraw->setSingleShot(true);
    redraw->setInterval(0);
    QObject::connect(redraw, &QTimer::timeout, section, [guard, container, canEdit, expandRows] {
        if (!guard || !container)
            return;
        const std::optional<Task> held = container->read(taskProvider).state().taskById(guard->inputs().task->id);
        guard->setInputs(subtasksInputs(*container, held.value_or(guard->inputs().task), canEdit, expandRows));
    });
    auto again = [redraw](const auto&) { redraw->start(); };
    listen(state.read(taskProvider), section, again);
    listen(state.read(stagesProvider), section, again);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)), section, again);

    QObject::connect(section, &TaskSubtasksSection::loadRequested, section, [guard, store](const QString& parentId) {
        if (!store)
            return;
        spawn([](QPointer<TaskSubtasksSection> view, QPointer<TaskNotifier> tasks, QString id) -> QCoro::Task<void> {
            const bool ok = co_await tasks->loadSubtasks(id);
            if (view)
                view->loadFinished(id, ok);
        }(guard, store, parentId),
              "loading subtasks");
    });
    QObject::connect(section, &TaskSubtasksSection::addRequested, section,
                     [store, container](const QString& parentId, const std::optional<std::pair<QString, QString>>& stage,
                                        const QString& title) {
                         if (!store || !container)
                             return;
                         OptimisticTaskOptions options;
                         options.parentStage = stage;
                         options.title = title;
                         const std::optional<QString> id = store->creates().createTaskOptimistic({parentId}, options);
                         // One made with its title needs no field for it.
                         if (id && title.isEmpty())
                             pendingTitleFocus(*container).put(*id);
                     });
    QObject::connect(section, &TaskSubtasksSection::statusChangeRequested, section,
                     [store](const QString& id, TaskStatus status) {
                         if (store)
                             spawn(store->edits().updateTaskStatus(id, status), "change a subtask's status");
                     });
    QObject::connect(section, &TaskSubtasksSection::titleChangeRequested, section,
                     [store](const QString& id, const QString& title) {
                         if (!store)
                             return;
                         TaskPatchMap patch;
                         patch.set(QStringLiteral("title"), title);
                         spawn(store->edits().updateTask(id, patch), "name a new subtask");
                     });
    QObject::connect(section, &TaskSubtasksSection::openRequested, section,
                     [open = std::move(openSubtask)](const Task& subtask) {
                         if (open)
                             open(subtask);
                     });

    // The suggestions of this task.
    QPointer<TaskSuggestionList> list(suggestions);
    auto showSuggestions = [list, suggested, container, taskId](const auto&) {
        if (list && suggested && container)
            list->setSuggestions(suggested->state().forTask(taskId),
                                 container->read(isGamificationAvailableProvider).state());
    };
    listen(state.read(taskSuggestionsProvider), suggestions, showSuggestions, true);
    listen(state.read(isGamificationAvailableProvider), suggestions, showSuggestions);
    QObject::connect(suggestions, &TaskSuggestionList::acceptRequested, suggestions,
                     [list, suggested, taskId](const QList<TaskSuggestion>& chosen) {
                         spawn(acceptSuggestions(list, suggested, taskId, chosen), "accepting suggested subtasks");
                     });
    QObject::connect(suggestions, &TaskSuggestionList::dismissRequested, suggestions,
                     [suggested, taskId](const TaskSuggestion& one) {
                         if (suggested)
                             suggested->dismiss(taskId, one);
                     });
    QObject::connect(suggestions, &TaskSuggestionList::dismissAllRequested, suggestions, [suggested, taskId] {
        if (suggested)
            suggested->clear(taskId);
    });
    return section;
}

namespace {

TaskAutomationsSectionInputs automationsInputs(StateContainer& state, const QString& taskId)
{
    TaskAutomationsSectionInputs inputs;
    const AgentTriggersState& listed = state.read(agentTriggersProvider).state();
    if (const QList<AgentTrigger>* triggers = listed.data()) {
        for (const AgentTrigger& trigger : *triggers)
            if (trigger.owningTaskId() == taskId)
                inputs.triggers.append(trigger);
    } else if (listed.hasError()) {
        inputs.triggersRead = agentTriggersGotNoAnswer(listed) ? AutomationListRead::offline : AutomationListRead::failed;
    } else {
        inputs.triggersRead = AutomationListRead::loading;
    }
    if (const QList<AgentTask>* runs = state.read(taskAgentRunsProvider(taskId)).state().data())
        inputs.runs = *runs;
    inputs.userId = state.read(ownUserIdProvider).state();
    inputs.isAdmin = state.read(isActiveTeamAdminProvider).state();
    inputs.orchestration = state.read(featurePolicyDecisionProvider(AppFeature::wendoOrchestration)).state().available;
    return inputs;
}

// Runs one row action and ends it with its failure text, while the section is still shown.
QCoro::Task<void> runAction(QPointer<TaskAutomationsSection> section, QString triggerId, QString fallback,
                            std::function<QCoro::Task<void>()> operation)
{
    std::optional<QString> error;
    try {
        co_await operation();
    } catch (const std::exception& failure) {
        error = automationErrorText(failure, fallback);
    }
    if (section)
        section->finish(triggerId, error);
}

} // namespace

TaskAutomationsSection* makeBoundAutomationsSection(StateContainer& state, const Task& task,
                                                    std::function<QCoro::Task<void>(AgentTask)> openRun)
{
    const QString taskId = task->id;
    const std::optional<QString> roomId = task->chatRoomId;
    auto* section = new TaskAutomationsSection(automationsInputs(state, taskId));
    QPointer<TaskAutomationsSection> guard(section);
    QPointer<StateContainer> container(&state);
    QPointer<AgentTriggerNotifier> triggers(&state.read(agentTriggersProvider));

    // A list kept while it reloads or after a failed refresh: only a list replaces it.
    auto again = [guard, container, taskId](const auto&) {
        if (!guard || !container)
            return;
        TaskAutomationsSectionInputs next = automationsInputs(*container, taskId);
        // A list once known stays known (and shown) while it is read again or a refresh fails.
        if (!container->read(agentTriggersProvider).state().data()
            && guard->inputs().triggersRead == AutomationListRead::known) {
            next.triggers = guard->inputs().triggers;
            next.triggersRead = AutomationListRead::known;
        }
        if (!container->read(taskAgentRunsProvider(taskId)).state().data())
            next.runs = guard->inputs().runs;
        guard->setInputs(std::move(next));
    };
    listen(state.read(agentTriggersProvider), section, again);
    listen(state.read(taskAgentRunsProvider(taskId)), section, again);
    listen(state.read(ownUserIdProvider), section, again);
    listen(state.read(isActiveTeamAdminProvider), section, again);

    auto openRoom = [guard, container](const QString& room) {
        if (!guard || !container || room.isEmpty())
            return;
        WorkRef ref;
        ref.kind = WorkRefKind::room;
        ref.id = room;
        spawn(openWorkRefByKind(routerOver(guard), *container, QPointer<QWidget>(guard.data()), ref, false),
              "opening an automation's room");
    };
    QObject::connect(section, &TaskAutomationsSection::openThreadRequested, section, openRoom);
    QObject::connect(section, &TaskAutomationsSection::readAgainRequested, section, [triggers] {
        if (triggers)
            spawn(triggers->refreshTriggers(), "reading the automations again");
    });
    QObject::connect(section, &TaskAutomationsSection::toggleRequested, section,
                     [guard, triggers](const QString& id, bool active) {
                         spawn(runAction(guard, id, QStringLiteral("Could not update this automation"),
                                         [triggers, id, active]() -> QCoro::Task<void> {
                                             if (triggers)
                                                 co_await triggers->toggleTrigger(id, active);
                                         }),
                               "toggling an automation");
                     });
    QObject::connect(section, &TaskAutomationsSection::runRequested, section,
                     [guard, triggers, openRoom](const AgentTrigger& trigger) {
                         const QString id = trigger.id();
                         const QString room = trigger.roomId().value_or(QString());
                         spawn(runAction(guard, id, QStringLiteral("Could not start this automation"),
                                         [triggers, id, room, guard, openRoom]() -> QCoro::Task<void> {
                                             if (!triggers)
                                                 co_return;
                                             co_await triggers->runTrigger(id);
                                             if (guard)
                                                 openRoom(room);
                                         }),
                               "running an automation");
                     });
    QObject::connect(section, &TaskAutomationsSection::alertsOffRequested, section,
                     [guard, triggers](const QString& id) {
                         spawn(runAction(guard, id, QStringLiteral("Could not turn off alerts"),
                                         [triggers, id]() -> QCoro::Task<void> {
                                             if (triggers)
                                                 co_await triggers->disableWebhook(id);
                                         }),
                               "turning an automation's alerts off");
                     });
    QObject::connect(section, &TaskAutomationsSection::alertUrlRequested, section,
                     [guard, triggers](const AgentTrigger& trigger) {
                         spawn([](QPointer<TaskAutomationsSection> view, QPointer<AgentTriggerNotifier> store,
                                  AgentTrigger chosen) -> QCoro::Task<void> {
                             if (!view || !view->isIdle())
                                 co_return;
                             if (chosen.webhookSecretVersion() > 0) {
                                 QCoro::Task<bool> asking = confirmAdaptive(
                                     view, QStringLiteral("Replace the alert token?"),
                                     QStringLiteral("A new token replaces the earlier one, which stops working at once. "
                                                    "Every sender will need the new token."),
                                     QStringLiteral("Get new URL"));
                                 const bool yes = co_await std::move(asking);
                                 if (!yes || !view)
                                     co_return;
                             }
                             const QString id = chosen.id();
                             if (!view->begin(AutomationRowAction::alertUrl, id))
                                 co_return;
                             auto job = [store, view, id]() -> QCoro::Task<void> {
                                 if (!store)
                                     co_return;
                                 WebhookSecret secret = co_await store->rotateWebhookSecret(id);
                                 if (view)
                                     co_await showAlertUrlDialog(view, std::move(secret));
                             };
                             co_await runAction(view, id, QStringLiteral("Could not get an alert URL"),
                                                std::move(job));
                         }(guard, triggers, trigger),
                               "getting an automation's alert URL");
                     });
    QObject::connect(section, &TaskAutomationsSection::editRequested, section,
                     [guard, container, taskId, roomId](const std::optional<AgentTrigger>& trigger) {
                         if (!guard || !container)
                             return;
                         CreateTriggerSheet::Options options;
                         options.trigger = trigger;
                         options.owningTaskId = taskId;
                         options.roomId = roomId;
                         options.orchestration =
                             container->read(featurePolicyDecisionProvider(AppFeature::wendoOrchestration)).state().available;
                         options.isTemplate = false;
                         CreateTriggerSheet::open(guard, *container, options);
                     });
    QObject::connect(section, &TaskAutomationsSection::runOpenRequested, section,
                     [guard, open = std::move(openRun)](const AgentTask& run) {
                         spawn([](QPointer<TaskAutomationsSection> view, std::function<QCoro::Task<void>(AgentTask)> opener,
                                  AgentTask chosen) -> QCoro::Task<void> {
                             std::exception_ptr failure;
                             try {
                                 if (opener)
                                     co_await opener(chosen);
                             } catch (...) {
                                 failure = std::current_exception();
                             }
                             if (view)
                                 view->finishRunOpen();
                             if (failure)
                                 std::rethrow_exception(failure);
                         }(guard, open, run),
                               "opening an automation run");
                     });
    return section;
}

namespace {

std::optional<User> signedInUser(StateContainer& state)
{
    const AppAuthState& auth = state.read(authProvider).state();
    return auth.isAuthenticated ? auth.user : std::nullopt;
}

TaskTeamSectionInputs teamInputs(StateContainer& state, const Task& task, bool canEdit,
                                 std::optional<QString> assigning)
{
    TaskTeamSectionInputs inputs;
    inputs.assignments = task->questTeam;
    inputs.canEdit = canEdit;
    inputs.canInvite = true;
    inputs.currentUserId = state.read(taskProvider).state().currentUserId;
    inputs.assigningUserId = std::move(assigning);
    inputs.creatorName = taskPersonName(task->createdBy, task, state.read(userCacheProvider).state().find(task->createdBy),
                                        signedInUser(state));
    inputs.createdAt = task->createdAt;
    return inputs;
}

// Starts the creator's profile fetch when no assignment names them and the cache has not tried.
void resolveAuthor(StateContainer& state, const Task& task)
{
    const QString creator = task->createdBy;
    if (creator.isEmpty())
        return;
    for (const TaskAssignment& assignment : task->questTeam)
        if (assignment.actorId == creator)
            return;
    UserCacheNotifier& users = state.read(userCacheProvider);
    if (users.hasTried(creator))
        return;
    spawn([](QPointer<UserCacheNotifier> cache, QString id) -> QCoro::Task<void> {
        if (cache)
            (void)co_await cache->getUserById(id);
    }(QPointer<UserCacheNotifier>(&users), creator),
          "fetching a task creator's profile");
}

QCoro::Task<void> assignSelf(QPointer<TaskTeamSection> section, QPointer<TaskNotifier> store, Task task,
                             std::function<void(std::optional<QString>)> setAssigning)
{
    if (!store)
        co_return;
    const std::optional<QString> me = store->state().currentUserId;
    if (!me)
        co_return;
    setAssigning(me);
    store->edits().markTaskSaving(task->id);
    const QString taskId = task->id;
    try {
        const bool done = co_await store->edits().setSoleAssignee(std::move(task), me);
        if (section && store && done)
            store->edits().markTaskSaved(taskId);
    } catch (const std::exception&) {
        logCaughtFailure(taskEditorSectionsLog(), "assigning oneself", QtInfoMsg);
        if (section && store)
            store->edits().failTaskSave(taskId, QStringLiteral("Could not add that person"));
    }
    if (section)
        setAssigning(std::nullopt);
}

} // namespace

TaskTeamSection* makeBoundTeamSection(StateContainer& state, const Task& task, bool canEdit)
{
    auto assigning = std::make_shared<std::optional<QString>>();
    auto* section = new TaskTeamSection(teamInputs(state, task, canEdit, std::nullopt));
    QPointer<TaskTeamSection> guard(section);
    QPointer<StateContainer> container(&state);
    QPointer<TaskNotifier> store(&state.read(taskProvider));
    const QString taskId = task->id;
    auto held = std::make_shared<Task>(task);
    auto lastCreator = std::make_shared<QString>(task->createdBy);
    resolveAuthor(state, task);

    auto* redraw = new QTimer(section);
    redraw->setSingleShot(true);
    redraw->setInterval(0);
    QObject::connect(redraw, &QTimer::timeout, section, [guard, container, canEdit, taskId, held, assigning, lastCreator] {
        if (!guard || !container)
            return;
        if (const std::optional<Task> now = container->read(taskProvider).state().taskById(taskId))
            *held = *now;
        if ((*held)->createdBy != *lastCreator) {
            *lastCreator = (*held)->createdBy;
            resolveAuthor(*container, *held);
        }
        guard->setInputs(teamInputs(*container, *held, canEdit, *assigning));
    });
    auto again = [redraw](const auto&) { redraw->start(); };
    listen(state.read(taskProvider), section, again);
    listen(state.read(userCacheProvider), section, again);
    listen(state.read(authProvider), section, again);

    auto setAssigning = [assigning, redraw, guard](std::optional<QString> id) {
        *assigning = std::move(id);
        if (guard)
            redraw->start();
    };
    QObject::connect(section, &TaskTeamSection::assignSelfRequested, section, [guard, store, held, setAssigning, assigning] {
        if (*assigning)
            return;
        spawn(assignSelf(guard, store, *held, setAssigning), "assigning oneself to a task");
    });
    QObject::connect(section, &TaskTeamSection::inviteRequested, section, [guard, container, held] {
        if (guard && container)
            TaskInviteUserModal::open(guard, *container, *held);
    });
    return section;
}

namespace {

// Reads the decisions of the section's task now; a first read that fails shows the error, a later
// one keeps the list.
QCoro::Task<void> loadDecisions(QPointer<TaskDecisionsSection> section, QPointer<StateContainer> container,
                                std::shared_ptr<QSet<QString>> loaded)
{
    if (!section || !container)
        co_return;
    // Signed out: nothing to read.
    if (!sessionOf(*container))
        co_return;
    const QString taskId = section->taskId();
    const TaskPropertyCalls calls = TaskPropertyCalls::forWindow(*container);
    QList<TaskDecision> decisions;
    try {
        QCoro::Task<QList<TaskDecision>> reading = calls.decisions(taskId);
        decisions = co_await std::move(reading);
    } catch (const std::exception& error) {
        logCaughtFailure(taskEditorSectionsLog(), "task decisions read", QtInfoMsg);
        // Offline is no failure of the read: the section stays as it was (hidden with nothing read).
        if (section && section->taskId() == taskId && !loaded->contains(taskId)
            && !TaskPropertyCalls::failedOffline(error))
            section->setLoadFailed(false);
        co_return;
    }
    if (!section || section->taskId() != taskId)
        co_return;
    loaded->insert(taskId);
    section->setDecisions(std::move(decisions));
}

QCoro::Task<void> removeDecision(QPointer<TaskDecisionsSection> section, QPointer<StateContainer> container,
                                 std::shared_ptr<QSet<QString>> loaded, QString decisionId)
{
    if (!section || !container)
        co_return;
    if (!sessionOf(*container))
        co_return;
    const QString taskId = section->taskId();
    QList<TaskDecision> kept = section->decisions();
    kept.removeIf([&](const TaskDecision& decision) { return decision.id == decisionId; });
    section->setDecisions(kept);
    bool refused = false;
    try {
        const TaskPropertyCalls calls = TaskPropertyCalls::forWindow(*container);
        QCoro::Task<void> removing = calls.removeDecision(taskId, decisionId);
        co_await std::move(removing);
    } catch (const std::exception&) {
        logCaughtFailure(taskEditorSectionsLog(), "task decision removal", QtInfoMsg);
        refused = true;
    }
    // The server's list shows again: a decision it kept comes back.
    if (refused && section && section->taskId() == taskId)
        co_await loadDecisions(section, container, loaded);
}

} // namespace

TaskDecisionsSection* makeBoundDecisionsSection(StateContainer& state, const Task& task, bool canEdit)
{
    auto* section = new TaskDecisionsSection(task->id, canEdit);
    QPointer<TaskDecisionsSection> guard(section);
    QPointer<StateContainer> container(&state);
    auto loaded = std::make_shared<QSet<QString>>();
    QObject::connect(section, &TaskDecisionsSection::taskChanged, section, [guard, container, loaded] {
        spawn(loadDecisions(guard, container, loaded), "loading task decisions");
    });
    QObject::connect(section, &TaskDecisionsSection::retryRequested, section, [guard, container, loaded] {
        if (guard)
            guard->setLoadFailed(true);
        spawn(loadDecisions(guard, container, loaded), "loading task decisions again");
    });
    QObject::connect(section, &TaskDecisionsSection::removeRequested, section,
                     [guard, container, loaded](const QString& id) {
                         spawn(removeDecision(guard, container, loaded, id), "removing a task decision");
                     });
    spawn(loadDecisions(guard, container, loaded), "loading task decisions");
    return section;
}

bool taskScreenshotAddressAllowed(const QString& url)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    return isHttpAddress(address) && !net_hosts::isNonPublicHost(address.host());
}

} // namespace tolvik
