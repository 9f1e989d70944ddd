#include "models/tasks/records/task.h"

#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tolvik {
namespace {

Instant taskRecordAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

// A task with every field set to a value other than its default.
Task taskRecordFull()
{
    TaskData t;
    t.id = QStringLiteral("t1");
    t.title = QStringLiteral("Ship it");
    t.description = QStringLiteral("body");
    t.questDocument = QStringLiteral("# doc");
    t.status = TaskStatus::inProgress;
    t.priority = TaskPriority::urgent;
    t.estimatedHours = 2.5;
    t.actualHours = 3;
    t.timeSpent = 1.25;
    t.questTeam = {TaskAssignment{QStringLiteral("a1"), QStringLiteral("t1"), QStringLiteral("u2"), true,
                                  QStringLiteral("lead"), taskRecordAt("2026-01-02T03:04:05.123456Z"),
                                  QStringLiteral("u1"), QStringLiteral("agent"), QStringLiteral("Ann"),
                                  QStringLiteral("http://a/p.png")}};
    t.parentLinkIds = {QStringLiteral("p1")};
    t.parentLinks = {TaskParentLink{QStringLiteral("p1"), QStringLiteral("Parent"), TaskPlanningRole::milestone,
                                    QStringLiteral("release"), QStringLiteral("beta")}};
    t.stages = QList<TaskStageRef>{{QStringLiteral("release"), QStringLiteral("done"), true}};
    t.planningRole = TaskPlanningRole::project;
    t.departmentId = QStringLiteral("d");
    t.companyId = QStringLiteral("c");
    t.categoryId = QStringLiteral("cat");
    t.chatRoomId = QStringLiteral("room");
    t.googleEventId = QStringLiteral("ev");
    t.isAllDay = true;
    t.knowledgeReward = 42;
    t.inputCosts = {{QStringLiteral("credits"), 3}};
    t.outputRewards = {{QStringLiteral("time"), -4}};
    t.isTemplate = true;
    t.sourceTemplateId = QStringLiteral("tpl");
    t.sourceTemplateStepId = QStringLiteral("step");
    t.rewardEffects = {RewardEffect{QStringLiteral("knowledge"), RewardEffectType::multiplier, 1.5, RewardTarget::parent}};
    t.rewardConfig = {{QStringLiteral("credits"), CurrencyMultiplierConfig{1.0, 4.0}},
                      {QStringLiteral("time"), CurrencyMultiplierConfig{0.5, std::nullopt}}};
    t.trackedMinutes = 90;
    t.gratificationRating = 4;
    t.completionFeedback = QStringLiteral("fine");
    t.dueDate = taskRecordAt("2026-02-01T10:00:00Z");
    t.startDate = taskRecordAt("2026-01-20T08:00:00.5Z");
    t.completedDate = taskRecordAt("2026-02-02T09:00:00Z");
    t.createdBy = QStringLiteral("u1");
    t.ownerUserId = QStringLiteral("u3");
    t.createdAt = taskRecordAt("2026-01-01T00:00:00Z");
    t.updatedAt = taskRecordAt("2026-01-05T12:00:00.000001Z");
    t.lastActivity = taskRecordAt("2026-01-06T00:00:00Z");
    t.isDrifting = true;
    t.isBlocked = true;
    t.zoomLevel = MissionZoomLevel::quarter;
    t.keyResults = QStringLiteral("kr");
    t.skillTags = {QStringLiteral("qt"), QStringLiteral("c++")};
    t.teamId = QStringLiteral("team");
    t.subTeamId = QStringLiteral("sub");
    t.cycleId = QStringLiteral("cy");
    t.position = 1.5;
    t.subtaskCount = 5;
    t.subtaskDoneCount = 2;
    t.visibility = TaskVisibility::team;
    t.canEdit = false;
    Blocker blocker;
    blocker.id = QStringLiteral("b1");
    blocker.taskId = QStringLiteral("t1");
    blocker.reason = QStringLiteral("waiting");
    blocker.waitsOnTask = true;
    blocker.remindersSent = 2;
    blocker.createdAt = QStringLiteral("2026-01-03T00:00:00Z");
    t.blockers = QList<Blocker>{blocker};
    t.confirmationState = QStringLiteral("pending");
    t.confirmedByUserId = QStringLiteral("u4");
    t.confirmedAt = taskRecordAt("2026-01-07T00:00:00Z");
    t.completedBy = QStringLiteral("u5");
    t.deletedAt = taskRecordAt("2026-01-08T00:00:00Z");
    t.isOfflinePending = true;
    t.subtaskIds = {QStringLiteral("s1")};
    t.dependsOn = {QStringLiteral("x1")};
    t.blocks = {QStringLiteral("y1")};
    t.attachedDocumentIds = {QStringLiteral("doc1")};
    t.attachments = {TaskAttachment{QStringLiteral("http://f"), QStringLiteral("file"), QStringLiteral("f.pdf"),
                                    QStringLiteral("application/pdf"), QStringLiteral("chat"), QStringLiteral("m1"),
                                    std::nullopt, QStringLiteral("sum")}};
    t.metadata = std::make_shared<const Json>(Json{{"k", {1, 2}}, {"n", nullptr}});
    t.following = true;
    t.followLockedBy = FollowLock::assignee;
    t.source = TaskSource{QStringLiteral("linear"), QStringLiteral("ENG-1"), QStringLiteral("http://l"),
                          QStringLiteral("Todo"), QStringLiteral("Bo"), {QStringLiteral("title")}};
    return Task(std::move(t));
}

Json taskRecordMinimal()
{
    return Json{{"id", "t"},          {"title", "T"}, {"status", "todo"}, {"priority", "low"}, {"createdBy", "u"},
                {"createdAt", "2026-01-01T00:00:00Z"}, {"updatedAt", "2026-01-01T00:00:00Z"}};
}

Json taskRecordWith(const char* key, Json value)
{
    Json json = taskRecordMinimal();
    json[key] = std::move(value);
    return json;
}

TEST(TaskRecord, EveryFieldSurvivesBothWaysInTheRecordsKeyOrder)
{
    const Task full = taskRecordFull();
    const Json json = full.toJson();

    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    const QStringList expected = QStringLiteral(
        "id title description questDocument status priority estimatedHours actualHours timeSpent questTeam "
        "parentLinkIds parentLinks stages planningRole departmentId companyId categoryId chatRoomId googleEventId "
        "isAllDay knowledgeReward inputCosts outputRewards isTemplate sourceTemplateId sourceTemplateStepId "
        "rewardEffects rewardConfig trackedMinutes gratificationRating completionFeedback dueDate startDate "
        "completedDate createdBy user_id createdAt updatedAt lastActivity isDrifting isBlocked zoomLevel keyResults "
        "skillTags teamId sub_team_id cycle_id position subtask_count subtask_done_count visibility can_edit "
        "blockers confirmationState confirmedByUserId confirmedAt completedBy deletedAt isOfflinePending subtaskIds "
        "dependsOn blocks attachedDocumentIds attachments metadata following followLockedBy source")
                                    .split(QLatin1Char(' '));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["status"], "in_progress");
    EXPECT_EQ(json["updatedAt"], "2026-01-05T12:00:00.000001Z");

    // Through text too, as the task cache stores it.
    for (const Json& form : {json, Json::parse(json.dump())}) {
        const Task back = Task::fromJson(form);
        EXPECT_EQ(back, full);
        EXPECT_EQ(qHash(back), qHash(full));
        // Fields outside equality must come back as well.
        EXPECT_EQ(back->isAllDay, full->isAllDay);
        EXPECT_EQ(back->canEdit, full->canEdit);
        EXPECT_EQ(back->deletedAt, full->deletedAt);
        EXPECT_EQ(back->isOfflinePending, full->isOfflinePending);
        EXPECT_EQ(back->following, full->following);
        EXPECT_EQ(back->followLockedBy, full->followLockedBy);
        EXPECT_EQ(back->questTeam.value(0).userName, full->questTeam.value(0).userName);
        EXPECT_EQ(back.toJson(), json);
    }
}

TEST(TaskRecord, AbsentAndEmptyStagesAndBlockersStayApart)
{
    Task task = Task::fromJson(taskRecordMinimal());
    EXPECT_FALSE(task->stages);
    EXPECT_FALSE(task->blockers);
    Json json = task.toJson();
    EXPECT_FALSE(json.contains("stages"));
    EXPECT_FALSE(json.contains("blockers"));
    EXPECT_TRUE(json["user_id"].is_null());
    EXPECT_FALSE(Task::fromJson(json)->ownerUserId);

    task.edit().stages = QList<TaskStageRef>{};
    task.edit().blockers = QList<Blocker>{};
    json = task.toJson();
    EXPECT_EQ(json["stages"], Json::array());
    EXPECT_EQ(json["blockers"], Json::array());
    const Task back = Task::fromJson(json);
    ASSERT_TRUE(back->stages && back->blockers);
    EXPECT_TRUE(back->stages->isEmpty() && back->blockers->isEmpty());

    EXPECT_FALSE(Task::fromJson(taskRecordWith("stages", "x"))->stages) << "a non-list gives no stages";
    const Task nullBlockers = Task::fromJson(taskRecordWith("blockers", nullptr));
    ASSERT_TRUE(nullBlockers->blockers) << "a present null key gives an empty list";
    EXPECT_TRUE(nullBlockers->blockers->isEmpty());
}

TEST(TaskRecord, NumbersReadByTheirRules)
{
    EXPECT_EQ(Task::fromJson(taskRecordMinimal())->knowledgeReward, 10);
    EXPECT_EQ(Task::fromJson(taskRecordWith("trackedMinutes", 12.9))->trackedMinutes, 12);
    EXPECT_EQ(Task::fromJson(taskRecordWith("trackedMinutes", -12.9))->trackedMinutes, -12);
    EXPECT_EQ(Task::fromJson(taskRecordWith("subtask_count", 3.0))->subtaskCount, 3);
    EXPECT_EQ(Task::fromJson(taskRecordWith("estimatedHours", 2))->estimatedHours, 2.0);
    EXPECT_EQ(Task::fromJson(taskRecordWith("gratificationRating", 5))->gratificationRating, 5);
}

TEST(TaskRecord, WrongKindsAndMissingRequiredKeysFailWholly)
{
    struct Case
    {
        const char* what;
        Json json;
        TaskFormatError::Kind kind;
    };
    Json noTitle = taskRecordMinimal();
    noTitle.erase("title");
    Json noCreatedAt = taskRecordMinimal();
    noCreatedAt.erase("createdAt");
    const Case cases[] = {
        {"real knowledge reward", taskRecordWith("knowledgeReward", 3.5), TaskFormatError::Kind::type},
        {"real rating", taskRecordWith("gratificationRating", 4.0), TaskFormatError::Kind::type},
        {"missing title", noTitle, TaskFormatError::Kind::type},
        {"missing creation time", noCreatedAt, TaskFormatError::Kind::type},
        {"numeric id", taskRecordWith("id", 7), TaskFormatError::Kind::type},
        {"text hours", taskRecordWith("estimatedHours", "2"), TaskFormatError::Kind::type},
        {"text flag", taskRecordWith("isBlocked", "true"), TaskFormatError::Kind::type},
        {"tag list of numbers", taskRecordWith("skillTags", Json::array({1})), TaskFormatError::Kind::type},
        {"tags as text", taskRecordWith("skillTags", "qt"), TaskFormatError::Kind::type},
        {"team member not a map", taskRecordWith("questTeam", Json::array({"u1"})), TaskFormatError::Kind::type},
        {"team member without assigner",
         taskRecordWith("questTeam", Json::array({Json{{"id", "a"}, {"taskId", "t"}, {"userId", "u"},
                                                        {"assignedAt", "2026-01-01T00:00:00Z"}}})),
         TaskFormatError::Kind::type},
        {"attachment without mime type",
         taskRecordWith("attachments", Json::array({Json{{"url", "u"}, {"name", "n"}, {"source", "s"}}})),
         TaskFormatError::Kind::type},
        {"due date not ISO", taskRecordWith("dueDate", "next week"), TaskFormatError::Kind::format},
        {"creation time not ISO", taskRecordWith("createdAt", "yesterday"), TaskFormatError::Kind::format},
    };
    for (const Case& c : cases) {
        try {
            Task::fromJson(c.json);
            ADD_FAILURE() << c.what << " was read";
        } catch (const TaskFormatError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what;
        }
    }
    // An assignee read through the "userId" fallback is fine.
    const Task withTeam = Task::fromJson(taskRecordWith(
        "questTeam", Json::array({Json{{"id", "a"}, {"taskId", "t"}, {"userId", "u9"},
                                       {"assignedAt", "2026-01-01T00:00:00Z"}, {"assignedBy", "u"}}})));
    EXPECT_EQ(withTeam->questTeam.value(0).actorId, QStringLiteral("u9"));
}

TEST(TaskRecord, AZonelessTimeReadsAsLocalTime)
{
    setLocalTimeZoneForTesting(QTimeZone(2 * 3600));
    const Task task = Task::fromJson(taskRecordWith("dueDate", "2026-05-01T14:30:00"));
    setLocalTimeZoneForTesting(QTimeZone());
    EXPECT_EQ(task->dueDate, taskRecordAt("2026-05-01T12:30:00Z"));
    EXPECT_EQ(task.toJson()["dueDate"], "2026-05-01T12:30:00.000Z");
}

TEST(TaskRecord, EnumerationsMatchExactlyAndFallBack)
{
    EXPECT_EQ(Task::fromJson(taskRecordMinimal())->zoomLevel, MissionZoomLevel::day);
    EXPECT_EQ(Task::fromJson(taskRecordWith("zoomLevel", "fortnight"))->zoomLevel, MissionZoomLevel::day);
    EXPECT_EQ(Task::fromJson(taskRecordWith("zoomLevel", "week"))->zoomLevel, MissionZoomLevel::week);
    EXPECT_EQ(Task::fromJson(taskRecordWith("visibility", nullptr))->visibility, TaskVisibility::private_);
    EXPECT_EQ(Task::fromJson(taskRecordWith("status", "In_Progress"))->status, TaskStatus::backlog);
    EXPECT_EQ(Task::fromJson(taskRecordWith("status", "in_progress"))->status, TaskStatus::inProgress);
    EXPECT_EQ(Task::fromJson(taskRecordWith("priority", "High"))->priority, TaskPriority::medium);
    EXPECT_FALSE(Task::fromJson(taskRecordWith("planningRole", "epic"))->planningRole);
    EXPECT_EQ(Task::fromJson(taskRecordWith("planning_role", "goal"))->planningRole, TaskPlanningRole::goal);
    EXPECT_EQ(displayName(TaskVisibility::private_), QStringLiteral("Draft"));
    EXPECT_EQ(displayName(MissionZoomLevel::day), QStringLiteral("1 Day"));
    EXPECT_EQ(displayName(TaskStatus::todo), QStringLiteral("To Do"));
    EXPECT_EQ(sentenceLabel(MirroredTaskField::dueDate), QStringLiteral("due date"));
    EXPECT_EQ(followLockTryParse(Json("owner")), FollowLock::owner);
    EXPECT_FALSE(followLockTryParse(Json(1)));
}

TEST(TaskRecord, ParentsAreReadLeniently)
{
    const Task ids = Task::fromJson(taskRecordWith("parentLinkIds", Json::array({"p1", 2, nullptr})));
    EXPECT_EQ(ids->parentLinkIds, QStringList{QStringLiteral("p1")});

    const QList<TaskParentLink> links = TaskParentLink::parseList(Json::array(
        {Json{{"parentId", "p2"}, {"title", "Two"}}, Json{{"parent_task_id", ""}, {"parentId", "p3"}}, "junk",
         Json{{"parent_task_id", "p4"}, {"parent_planning_role", "goal"}, {"stage", 5}}}));
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].parentId, QStringLiteral("p2"));
    EXPECT_EQ(links[0].parentTitle, QStringLiteral("Two"));
    EXPECT_EQ(links[1].parentPlanningRole, TaskPlanningRole::goal);
    EXPECT_FALSE(links[1].stage);
    EXPECT_EQ(TaskParentLink::parseList(Json::array({links[1].toJson()})), QList<TaskParentLink>{links[1]});
}

TEST(TaskRecord, IntegerMapsAndMetadataNeverFail)
{
    const TaskIntMap costs = Task::parseIntMap(Json{{"credits", 2.9}, {"time", "x"}, {"tokens", -3}});
    EXPECT_EQ(costs.value(QStringLiteral("credits")), 2);
    EXPECT_EQ(costs.value(QStringLiteral("time")), 0);
    EXPECT_EQ(costs.value(QStringLiteral("tokens")), -3);
    EXPECT_TRUE(Task::parseIntMap(Json::array({1})).isEmpty());

    EXPECT_EQ(Task::parseMetadata(Json("{\"a\":1}")), (Json{{"a", 1}}));
    for (const Json& nothing : {Json("not json"), Json("[1,2]"), Json(""), Json(3), Json()})
        EXPECT_EQ(Task::parseMetadata(nothing), Json::object()) << nothing.dump();
}

TEST(TaskRecord, CopyWithReplacesKeepsAndClears)
{
    const Task full = taskRecordFull();
    const Instant later = taskRecordAt("2027-01-01T00:00:00Z");
    const Task cleared = full.copyWith({.dueDate = later, .clearDueDate = true});
    EXPECT_FALSE(cleared->dueDate) << "the clear flag wins over the value";

    const Task moved = full.copyWith({.title = QStringLiteral("New"), .dueDate = later});
    EXPECT_EQ(moved->title, QStringLiteral("New"));
    EXPECT_EQ(moved->dueDate, later);
    EXPECT_EQ(moved->canEdit, full->canEdit) << "no value keeps the field";
    EXPECT_EQ(moved->following, full->following);
    EXPECT_EQ(moved.metadataJson(), full.metadataJson());

    const Task unset = full.copyWith({.clearEstimatedHours = true, .clearPlanningRole = true, .clearSubTeamId = true,
                                      .clearConfirmedBy = true, .clearDeletedAt = true});
    EXPECT_FALSE(unset->estimatedHours || unset->planningRole || unset->subTeamId || unset->confirmedByUserId
                 || unset->deletedAt);
    EXPECT_EQ(unset->cycleId, full->cycleId);
}

TEST(TaskRecord, AFreshCopyKeepsWhatOnlyTheOlderKnew)
{
    Task older = taskRecordFull();
    Task fresh = Task::fromJson(taskRecordMinimal());
    const Task merged = fresh.withCountsFrom(older);
    EXPECT_EQ(merged->ownerUserId, older->ownerUserId);
    EXPECT_EQ(merged->subtaskCount, older->subtaskCount);
    EXPECT_EQ(merged->subtaskDoneCount, older->subtaskDoneCount);
    EXPECT_EQ(merged->canEdit, older->canEdit);
    ASSERT_TRUE(merged->blockers) << "not blocked: an empty list, never an absent one";
    EXPECT_TRUE(merged->blockers->isEmpty());

    fresh.edit().isBlocked = true;
    EXPECT_EQ(fresh.withCountsFrom(older)->blockers, older->blockers);
    fresh.edit().blockers = QList<Blocker>{};
    EXPECT_TRUE(fresh.withCountsFrom(older)->blockers->isEmpty()) << "its own list wins";
}

TEST(TaskRecord, LocalMarksDoNotTakePartInEquality)
{
    const Task base = taskRecordFull();
    Task marked = base;
    marked.edit().isOfflinePending = !base->isOfflinePending;
    marked.edit().canEdit = true;
    marked.edit().deletedAt.reset();
    marked.edit().isAllDay = false;
    marked.edit().following.reset();
    marked.edit().followLockedBy.reset();
    EXPECT_EQ(marked, base);
    EXPECT_EQ(qHash(marked), qHash(base));

    Task reordered = base;
    reordered.edit().metadata = std::make_shared<const Json>(Json{{"n", nullptr}, {"k", {1, 2}}});
    EXPECT_EQ(reordered, base) << "metadata compares by content";
    EXPECT_EQ(qHash(reordered), qHash(base));

    Task renamed = base;
    renamed.edit().questTeam[0].userName = QStringLiteral("Someone");
    EXPECT_EQ(renamed, base) << "an assignee's display name does not count";

    for (const auto& change : std::initializer_list<std::function<void(Task&)>>{
             [](Task& t) { t.edit().title += QLatin1Char('!'); },
             [](Task& t) { t.edit().stages.reset(); },
             [](Task& t) { t.edit().metadata.reset(); },
             [](Task& t) { t.edit().source->writable.clear(); },
             [](Task& t) { t.edit().rewardConfig.remove(QStringLiteral("time")); },
             [](Task& t) { t.edit().blockers->first().reason.clear(); }}) {
        Task other = base;
        change(other);
        EXPECT_NE(other, base);
    }
}

TEST(TaskRecord, OverdueFollowsTheClockAndStatus)
{
    test::FakeClock clock(taskRecordAt("2026-03-01T00:00:00Z"));
    Task task = Task::fromJson(taskRecordMinimal());
    EXPECT_FALSE(task.isOverdue(clock));
    task.edit().dueDate = taskRecordAt("2026-02-01T00:00:00Z");
    EXPECT_TRUE(task.isOverdue(clock));
    task.edit().status = TaskStatus::cancelled;
    EXPECT_TRUE(task.isOverdue(clock));
    task.edit().status = TaskStatus::done;
    EXPECT_FALSE(task.isOverdue(clock));
    task.edit().status = TaskStatus::todo;
    task.edit().dueDate = taskRecordAt("2026-04-01T00:00:00Z");
    EXPECT_FALSE(task.isOverdue(clock));
}

TEST(TaskRecord, SampleTasksCarryTheSampleTag)
{
    Task task = Task::fromJson(taskRecordMinimal());
    EXPECT_FALSE(task.isSample());
    task.edit().skillTags = {QStringLiteral("x"), QStringLiteral("_sample")};
    EXPECT_TRUE(task.isSample());
}

TEST(TaskRecordMirror, AccessFollowsTheSourcesWritableFields)
{
    Task task = Task::fromJson(taskRecordMinimal());
    EXPECT_EQ(task.mirrorAccess(true), TaskMirrorAccess::unmirrored());
    EXPECT_TRUE(task.mirrorAccess(false).canChange(MirroredTaskField::title));
    EXPECT_TRUE(task.mirrorAccess(false).canTrash());

    task.edit().source = TaskSource::tryParse(Json{{"vendor", "linear"}, {"writable", Json::array()}});
    const TaskMirrorAccess closed = task.mirrorAccess(true);
    EXPECT_TRUE(closed.isMirrored && closed.isConnected);
    for (MirroredTaskField field : {MirroredTaskField::title, MirroredTaskField::description, MirroredTaskField::status,
                                    MirroredTaskField::priority, MirroredTaskField::dueDate})
        EXPECT_FALSE(closed.canChange(field));
    EXPECT_FALSE(closed.canTrash());
    EXPECT_FALSE(task->source->offersConnect(true, false));

    task.edit().source->writable = {QStringLiteral("due_date"), QStringLiteral("title")};
    const TaskMirrorAccess open = task.mirrorAccess(false);
    EXPECT_TRUE(open.canChange(MirroredTaskField::dueDate));
    EXPECT_FALSE(open.canChange(MirroredTaskField::status));
    EXPECT_TRUE(open.canTrash());
    EXPECT_TRUE(task->source->offersConnect(true, false));
    EXPECT_FALSE(task->source->offersConnect(false, false));
    EXPECT_FALSE(task->source->offersConnect(true, true));

    Task reversed = task;
    reversed.edit().source->writable = {QStringLiteral("title"), QStringLiteral("due_date")};
    EXPECT_EQ(reversed.mirrorAccess(false), open);
    EXPECT_EQ(qHash(reversed.mirrorAccess(false)), qHash(open)) << "the set hashes whatever its order";
}

TEST(TaskRecordMirror, SourceReadsOnlyUsableValues)
{
    EXPECT_FALSE(TaskSource::tryParse(Json{{"vendor", ""}}));
    EXPECT_FALSE(TaskSource::tryParse(Json("linear")));
    const std::optional<TaskSource> source = TaskSource::tryParse(
        Json{{"vendor", "jira"}, {"reference", ""}, {"state", "Open"}, {"writable", Json::array({"title", 3, "status"})}});
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->reference);
    EXPECT_EQ(source->state, QStringLiteral("Open"));
    EXPECT_EQ(source->writable, (QStringList{QStringLiteral("title"), QStringLiteral("status")}));
    EXPECT_EQ(TaskSource::tryParse(source->toJson()), source);
    EXPECT_TRUE(TaskSource::tryParse(Json{{"vendor", "jira"}, {"writable", "title"}})->writable.isEmpty());
}

TEST(TaskRecordMirror, TheNoteSaysWhatSyncsAndWhere)
{
    const auto assignee = [](const char* name) {
        TaskAssignment a;
        a.userName = QString::fromUtf8(name);
        return a;
    };
    const auto sourceWith = [](QStringList writable, std::optional<QString> state, std::optional<QString> who) {
        TaskSource s;
        s.vendor = QStringLiteral("linear");
        s.writable = std::move(writable);
        s.state = std::move(state);
        s.assignee = std::move(who);
        return s;
    };
    struct Case
    {
        TaskSource source;
        QList<TaskAssignment> team;
        bool canEdit;
        bool connected;
        QString note;
    };
    const QString changedThere = QStringLiteral("Title, description, status, priority and due date are changed in Linear");
    const Case cases[] = {
        {sourceWith({}, std::nullopt, std::nullopt), {}, true, true, changedThere},
        {sourceWith({QStringLiteral("title")}, std::nullopt, std::nullopt), {}, true, true,
         QStringLiteral("Edits to title sync to Linear")},
        {sourceWith({QStringLiteral("title")}, std::nullopt, std::nullopt), {}, false, true, changedThere},
        {sourceWith({QStringLiteral("status"), QStringLiteral("title")}, std::nullopt, std::nullopt), {}, true, false,
         QStringLiteral("Edits to title and status sync to Linear, made by Tolvik's connection. Connect your own "
                        "Linear account to make them under your name")},
        {sourceWith({QStringLiteral("due_date"), QStringLiteral("description"), QStringLiteral("title")},
                    QStringLiteral("In Review"), QStringLiteral(" ann LEE ")),
         {assignee("Bo"), assignee("Ann Lee")}, true, true,
         QStringLiteral("In Review · Edits to title, description and due date sync to Linear")},
        {sourceWith({}, std::nullopt, QStringLiteral("Cy")), {assignee("Bo"), TaskAssignment{}}, true, true,
         QStringLiteral("Assigned to Cy in Linear · ") + changedThere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.source.noteFor(c.team, QStringLiteral("Linear"), c.canEdit, c.connected), c.note);
}

TEST(TaskRecordParts, AssignmentsRequireTheirKeysAndCompareWithoutNames)
{
    const Json row{{"id", "a"},        {"task_id", "t"},  {"actor_id", "u"}, {"assigned_at", "2026-01-01T00:00:00Z"},
                   {"assigned_by", "b"}, {"actor_kind", "agent"}, {"user_name", "Ann"}};
    const TaskAssignment fromRow = TaskAssignment::fromDatabaseRow(row);
    EXPECT_TRUE(fromRow.isAgent());
    EXPECT_FALSE(fromRow.isAdmin);
    EXPECT_EQ(TaskAssignment::fromJson(fromRow.toJson()), fromRow);
    EXPECT_EQ(TaskAssignment::fromJson(fromRow.toJson()).userName, QStringLiteral("Ann"));

    Json noActor = row;
    noActor.erase("actor_id");
    noActor["userId"] = "u";
    EXPECT_THROW(TaskAssignment::fromDatabaseRow(noActor), TaskFormatError) << "the row form has no fallback";
    Json badTime = row;
    badTime["assigned_at"] = "soon";
    EXPECT_THROW(TaskAssignment::fromDatabaseRow(badTime), TaskFormatError);
}

TEST(TaskRecordParts, StagesAndAttachmentsReadTheirShapes)
{
    const std::optional<QList<TaskStageRef>> stages = TaskStageRef::parseList(Json::array(
        {Json{{"group", "g"}, {"stage", "s"}, {"is_terminal", 1}}, Json{{"group", "g"}}, 7,
         Json{{"group", "h"}, {"stage", "t"}, {"is_terminal", true}}}));
    ASSERT_TRUE(stages);
    ASSERT_EQ(stages->size(), 2);
    EXPECT_FALSE(stages->at(0).isTerminal) << "only the boolean true is terminal";
    EXPECT_TRUE(stages->at(1).isTerminal);

    const TaskAttachment file = TaskAttachment::fromJson(
        Json{{"url", "u"}, {"name", "n"}, {"mime_type", "image/png"}, {"source", "upload"}});
    EXPECT_EQ(file.kind, QStringLiteral("image"));
    EXPECT_EQ(TaskAttachment::fromJson(file.toJson()), file);
}

} // namespace
} // namespace tolvik
