#include "galleries/tasks/task_editor_sections_gallery.h"

#include "widgets/tasks/sections/task_decisions_section.h"
#include "widgets/tasks/sections/task_rewards_section.h"
#include "widgets/tasks/sections/task_team_section.h"
#include "widgets/tasks/sections/task_threads_section.h"
#include "widgets/tasks/editor/task_linked_sections.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_task.h"
#include "models/agents/agent_trigger.h"
#include "models/stages/subject_stage.h"
#include "models/wallet/reward_effect_edits.h"
#include "utils/json/json.h"
#include "widgets/tasks/sections/task_automations_section.h"
#include "widgets/tasks/sections/task_key_results_section.h"
#include "widgets/tasks/sections/task_reward_effects_editor.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "widgets/tasks/sections/task_suggestion_list.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace task_editor_sections_gallery_detail {

Task galleryTask(const QString& id, const QString& title, TaskStatus status, QList<TaskParentLink> links = {})
{
    TaskData data;
    data.id = id;
    data.title = title;
    data.status = status;
    data.parentLinks = std::move(links);
    data.parentLinkIds = {QStringLiteral("quest")};
    return Task(std::move(data));
}

TaskParentLink galleryUnder(const QString& stage)
{
    TaskParentLink link;
    link.parentId = QStringLiteral("quest");
    link.stageGroup = QStringLiteral("delivery");
    link.stage = stage;
    return link;
}

QList<Task> galleryChildren(bool staged)
{
    auto at = [staged](const char* stage) {
        return staged ? QList<TaskParentLink>{galleryUnder(QString::fromLatin1(stage))} : QList<TaskParentLink>{};
    };
    Task brief = galleryTask(QStringLiteral("c1"), QStringLiteral("Write the launch brief"), TaskStatus::done, at("plan"));
    Task copy = galleryTask(QStringLiteral("c2"), QStringLiteral("Draft the announcement copy"), TaskStatus::inProgress,
                            at("build"));
    copy.edit().estimatedHours = 1.5;
    TaskAssignment ada;
    ada.actorId = QStringLiteral("ada");
    ada.userName = QStringLiteral("Ada");
    copy.edit().questTeam = {ada};
    Task review = galleryTask(QStringLiteral("c3"), QStringLiteral("Review with legal"), TaskStatus::todo, at("ship"));
    review.edit().dependsOn = {QStringLiteral("c2")};
    review.edit().estimatedHours = 4.0;
    review.edit().rewardEffects = {bestPracticeEffect()};
    Task loose = galleryTask(QStringLiteral("c4"), QString(), TaskStatus::backlog);
    return {brief, copy, review, loose};
}

SubjectStage galleryStage()
{
    SubjectStage stage;
    stage.group.key = QStringLiteral("delivery");
    stage.group.name = QStringLiteral("Delivery");
    stage.group.stages = {{QStringLiteral("plan"), QStringLiteral("Plan")},
                          {QStringLiteral("build"), QStringLiteral("Build")},
                          {QStringLiteral("check"), QStringLiteral("Check")},
                          {QStringLiteral("ship"), QStringLiteral("Ship")}};
    stage.stage = QStringLiteral("check");
    return stage;
}

TaskSubtasksSection* subtasks(bool staged, bool filled, bool canEdit)
{
    TaskSubtasksSectionInputs inputs;
    TaskData parent;
    parent.id = QStringLiteral("quest");
    parent.title = QStringLiteral("Launch");
    inputs.task = Task(std::move(parent));
    inputs.canEdit = canEdit;
    inputs.showRewards = true;
    if (filled)
        inputs.childrenByParent.insert(QStringLiteral("quest"), galleryChildren(staged));
    if (staged)
        inputs.stage = galleryStage();
    auto* section = new TaskSubtasksSection(inputs);
    if (filled && !staged) {
        inputs.childrenByParent.insert(QStringLiteral("c2"),
                                       {galleryTask(QStringLiteral("g1"), QStringLiteral("Pick the headline"),
                                                    TaskStatus::todo)});
        section->setInputs(inputs);
        section->setRowExpanded(QStringLiteral("subtask-row-c2"), true);
        section->loadFinished(QStringLiteral("c2"), true);
    }
    if (!filled) {
        // Its first load answers empty once it is shown.
        QPointer<TaskSubtasksSection> guard(section);
        QTimer::singleShot(50, section, [guard] {
            if (guard)
                guard->loadFinished(QStringLiteral("quest"), true);
        });
    }
    return section;
}

QList<TaskSuggestion> gallerySuggestions()
{
    TaskSuggestion a;
    a.suggestionId = QStringLiteral("s1");
    a.title = QStringLiteral("Outline the launch");
    a.description = QStringLiteral("List what done looks like and what is out of scope.");
    a.rationale = QStringLiteral("Agreeing on the goal first saves rework");
    a.rewardEffects = {{QStringLiteral("knowledge"), RewardEffectType::absolute, 25, RewardTarget::self},
                       bestPracticeEffect()};
    TaskSuggestion b;
    b.suggestionId = QStringLiteral("s2");
    b.title = QStringLiteral("Book the review slot");
    return {a, b};
}

AgentTrigger galleryTrigger(const char* id, const char* name, const char* owner, Json more = Json::object())
{
    Json json{{"id", id},          {"user_id", owner},   {"name", name},     {"trigger_type", "cron"},
              {"is_active", true}, {"run_threads", true}, {"room_id", "room"}, {"owning_task_id", "quest"},
              {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
    json.update(more);
    return AgentTrigger::fromJson(json);
}

QWidget* column(QList<QWidget*> items, int width)
{
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(8);
    for (QWidget* item : items)
        layout->addWidget(item);
    layout->addStretch(1);
    host->setFixedWidth(width);
    return host;
}

} // namespace task_editor_sections_gallery_detail

TaskEditorSectionsGallery::TaskEditorSectionsGallery(TaskEditorSectionsLook look, QWidget* parent) : QWidget(parent)
{
    namespace d = task_editor_sections_gallery_detail;
    setObjectName(QStringLiteral("task-editor-sections-gallery"));
    resize(1280, 900);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    switch (look) {
    case TaskEditorSectionsLook::subtasks: {
        TaskSubtasksSection* grouped = d::subtasks(true, true, true);
        grouped->toggleStage(QStringLiteral("build"));
        row->addWidget(d::column({grouped, d::subtasks(true, true, false)}, 640));
        row->addWidget(d::column({d::subtasks(false, true, true), d::subtasks(false, false, true)}, 640));
        break;
    }
    case TaskEditorSectionsLook::work: {
        auto* list = new TaskSuggestionList;
        list->setSuggestions(d::gallerySuggestions(), true);
        list->acceptOne(QStringLiteral("s2"));
        TaskSubtasksSection* withSuggestions = nullptr;
        {
            TaskSubtasksSectionInputs inputs;
            TaskData parent;
            parent.id = QStringLiteral("quest");
            inputs.task = Task(std::move(parent));
            inputs.canEdit = true;
            inputs.childrenByParent.insert(QStringLiteral("quest"), d::galleryChildren(false).mid(0, 2));
            withSuggestions = new TaskSubtasksSection(inputs, list);
        }
        auto* checklist = new TaskKeyResultsSection(
            QStringLiteral("- [x] 500 sign-ups in week one\n- [ ] Press mention in two outlets\nStretch goals below\n"
                           "- [X] Launch post live"),
            true);
        auto* emptyResults = new TaskKeyResultsSection(QString(), true);
        auto* readOnly = new TaskKeyResultsSection(QStringLiteral("- [ ] Ship\n- [x] Tell"), false);
        row->addWidget(d::column({withSuggestions, checklist, emptyResults, readOnly}, 640));

        TaskAutomationsSectionInputs inputs;
        inputs.userId = QStringLiteral("ada");
        inputs.orchestration = true;
        inputs.triggers = {d::galleryTrigger("a1", "Nightly status digest", "ada", Json{{"webhook_secret_version", 1}}),
                           d::galleryTrigger("a2", "Triage new reports", "bob"),
                           d::galleryTrigger("a3", "Remind me Friday", "ada", Json{{"trigger_type", "at"}, {"is_active", false}})};
        for (int i = 0; i < 7; ++i)
            inputs.runs.append(AgentTask::fromJson(Json{{"id", "r" + std::to_string(i)},
                                                        {"user_id", "ada"},
                                                        {"prompt", i == 0 ? "Summarise yesterday's changes" : "Check the open reports"},
                                                        {"status", i == 0 ? "running" : "completed"},
                                                        {"created_at", "2026-01-01T00:00:00Z"}}));
        auto* automations = new TaskAutomationsSection(inputs);
        automations->begin(AutomationRowAction::toggle, QStringLiteral("a1"));
        automations->finish(QStringLiteral("a1"), QStringLiteral("The execution room was archived"));
        auto* empty = new TaskAutomationsSection({});
        TaskAutomationsSectionInputs reader = inputs;
        reader.userId = QStringLiteral("eve");
        reader.runs.clear();
        auto* readerView = new TaskAutomationsSection(reader);
        row->addWidget(d::column({automations, empty, readerView}, 640));
        break;
    }
    case TaskEditorSectionsLook::rewards: {
        const QList<RewardEffect> effects{{QStringLiteral("knowledge"), RewardEffectType::absolute, 25, RewardTarget::self},
                                          {QStringLiteral("credits"), RewardEffectType::multiplier, 1.5, RewardTarget::self},
                                          bestPracticeEffect()};
        RewardConfig config;
        config.insert(QStringLiteral("credits"), {0.8, 1.1});
        config.insert(QStringLiteral("time"), {1.0, 0.9});
        config.insert(QStringLiteral("influence"), {1.0, std::nullopt});
        auto* chips = new QWidget;
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(32, 0, 0, 0);
        for (const RewardEffect& effect :
             {effects[0], RewardEffect{QStringLiteral("influence"), RewardEffectType::absolute, 5, RewardTarget::parent},
              bestPracticeEffect(), RewardEffect{QStringLiteral("time"), RewardEffectType::absolute, -2, RewardTarget::self}})
            chipRow->addWidget(new RewardEffectChip(effect));
        chipRow->addStretch(1);
        row->addWidget(d::column({new TaskRewardEffectsEditor(effects, false, true),
                                  new TaskRewardConfigEditor(config, true), chips},
                                 640));
        row->addWidget(d::column({new TaskRewardEffectsEditor(effects, true, true),
                                  new TaskRewardEffectsEditor({bestPracticeEffect()}, false, false),
                                  new TaskRewardConfigEditor({}, true), new TaskRewardConfigEditor(config, false)},
                                 640));
        break;
    }
    case TaskEditorSectionsLook::team: {
        auto assignee = [](const char* id, const char* name, const char* kind = nullptr) {
            TaskAssignment assignment;
            assignment.id = QStringLiteral("as-") + QString::fromLatin1(id);
            assignment.actorId = QString::fromLatin1(id);
            assignment.userName = QString::fromUtf8(name);
            if (kind)
                assignment.actorKind = QString::fromLatin1(kind);
            return assignment;
        };
        auto team = [&](bool canEdit, bool assigned, bool busy) {
            TaskTeamSectionInputs inputs;
            inputs.assignments = {assignee("maya", "Maya Okafor"), assignee("scout", "Scout", "agent"),
                                  assignee("anon", "")};
            if (assigned)
                inputs.assignments.append(assignee("ada", "Ada Lovelace"));
            inputs.canEdit = canEdit;
            inputs.canInvite = true;
            inputs.currentUserId = QStringLiteral("ada");
            if (busy)
                inputs.assigningUserId = QStringLiteral("ada");
            inputs.creatorName = assigned ? std::optional<QString>(QStringLiteral("Maya Okafor")) : std::nullopt;
            inputs.createdAt = Instant::fromSeconds(1741176000); // 5 Mar 2025
            return new TaskTeamSection(inputs);
        };
        auto decisions = [] {
            auto* view = new TaskDecisionsSection(QStringLiteral("quest"), true);
            view->setDecisions({{QStringLiteral("d1"), QStringLiteral("Pinned Node to 18 LTS"),
                                 QStringLiteral("The build image ships 18; 20 broke the native addon."),
                                 QStringLiteral("exec-1")},
                                {QStringLiteral("d2"), QStringLiteral("Skipped the flaky upload test"), std::nullopt,
                                 std::nullopt}});
            return view;
        };
        const QMap<QString, qint64> costs{{QStringLiteral("credits"), 10}, {QStringLiteral("knowledge"), 5}};
        const QMap<QString, qint64> rewards{{QStringLiteral("knowledge"), 25}, {QStringLiteral("tokens"), 3}};
        row->addWidget(d::column({team(true, false, false), team(true, true, false), team(false, false, false),
                                  decisions(), new TaskRewardsSection(costs, rewards)},
                                 640));
        row->addWidget(d::column({team(true, true, true), decisions(), new TaskRewardsSection(costs, rewards)}, 320));
        break;
    }
    case TaskEditorSectionsLook::threads: {
        auto thread = [](const char* id, const char* label, bool locked) {
            TaskThreadRow row;
            row.roomId = QString::fromLatin1(id);
            row.label = QString::fromUtf8(label);
            row.locked = locked;
            row.room.id = row.roomId;
            return row;
        };
        auto threads = [&](bool opening, bool narrow) {
            TaskThreadsSectionInputs inputs;
            TaskThreadRow own = thread("own", "Launch the beta", true);
            own.ownRoom = true;
            own.preview = QStringLiteral("Maya Okafor Staging is green, shipping at 4");
            own.unread = 2;
            TaskThreadRow sub = thread("sub", "Untitled thread", true);
            sub.isThread = true;
            TaskThreadRow call = thread("call", "Standup", false);
            call.kind = QStringLiteral("call");
            call.subtitle = QString::fromUtf8("Call \u00B7 Maya Okafor, Lin Chen \u00B7 2h");
            TaskThreadRow mail = thread("mail", "Re: beta access", false);
            mail.kind = QStringLiteral("email");
            mail.subtitle = QString::fromUtf8("Email \u00B7 jo@acme.test, sam@acme.test +1 \u00B7 Yesterday");
            inputs.rows = {own, sub, call, mail};
            if (!narrow)
                inputs.rows.append(thread("rel", "Design review", false));
            inputs.moveErrors.insert(QStringLiteral("mail"), QStringLiteral("Couldn't move this conversation"));
            inputs.hiddenCount = 2;
            inputs.opening = opening;
            return new TaskThreadsSection(inputs);
        };
        auto screenshot = [](bool loaded) {
            auto* view = new TaskScreenshotSection(QStringLiteral("https://files.acme.test/shot.png"),
                                                   loaded ? QStringLiteral("Checkout button overlaps the total") : QString());
            if (!loaded) {
                view->setLoadFailed();
                return view;
            }
            QImage image(960, 540, QImage::Format_RGB32);
            QPainter paint(&image);
            QLinearGradient sky(0, 0, 960, 540);
            sky.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
            sky.setColorAt(1, QColor(0x8b, 0x5c, 0xf6));
            paint.fillRect(image.rect(), sky);
            paint.fillRect(QRect(80, 80, 800, 380), QColor(255, 255, 255));
            paint.fillRect(QRect(120, 360, 260, 60), QColor(0x16, 0xa3, 0x4a));
            paint.end();
            view->setImage(image);
            return view;
        };
        row->addWidget(d::column({threads(false, false), new TaskThreadsSection({}), screenshot(true)}, 640));
        row->addWidget(d::column({threads(true, true), screenshot(false)}, 320));
        break;
    }
    }
}

void TaskEditorSectionsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
