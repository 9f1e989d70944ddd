#include "services/tasks/task_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_api_row.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

namespace tolvik {

namespace {

const QString kTaskListPath = QStringLiteral("/api/v1/tasks/");

template <typename T>
std::exception_ptr taskServiceTestFailure(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

Json taskServiceTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

} // namespace

// Ada's session speaks to the stand-in over loopback; Acme is her workspace.
class TaskServiceTest : public ::testing::Test
{
protected:
    TaskServiceTest() { acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId); }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    QList<devbackend::HttpRequest> sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(path, method);
    }
    // A task of Ada's stored straight in the stand-in.
    QString seed(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()}, {"title", QString(QStringLiteral("Task ") + id).toStdString()},
                        {"created_by", ada.account().userId.toStdString()}, {"status", "todo"}};
        row.update(more);
        devbackend::standInPutTask(store(), row);
        return id;
    }
    void answer(const QByteArray& method, const QString& path, int status, const Json& body, int times = 1)
    {
        devbackend::ScriptedAnswer scripted = devbackend::ScriptedAnswer::json(status, body);
        if (body.is_null()) {
            scripted.body.clear();
            scripted.headers.clear();
        }
        scripted.times = times;
        process.backend()->overrideRoute(method, path, scripted);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& tasks = TaskService::of(ada.session());
    QString acme;
};

TEST_F(TaskServiceTest, OneServicePerSession)
{
    EXPECT_EQ(&TaskService::of(ada.session()), &tasks);
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    EXPECT_NE(&TaskService::of(bob.session()), &tasks) << "another account has its own ETag map";
}

TEST_F(TaskServiceTest, AQueuedTitleWriteIsOnePutWhoseAnswerGivesTheTask)
{
    seed(QStringLiteral("t1"));
    process.backend()->clearRequestLog();
    const std::optional<Task> written = test::waitForTask(
        tasks.updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Renamed")}}));
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)->title, QStringLiteral("Renamed"));
    EXPECT_EQ(process.backend()->requestLog().size(), 1) << "no read of the whole task after the write";
    EXPECT_EQ(tasks.etagFor(QStringLiteral("t1")), devbackend::standInTaskEtag(store(), QStringLiteral("t1")));

    // An answer without the row: the task is read back.
    answer("PUT", QStringLiteral("/api/v1/tasks/t1"), 200, Json{{"data", nullptr}});
    const std::optional<Task> readBack = test::waitForTask(
        tasks.updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Lost")}}));
    ASSERT_TRUE(readBack);
    EXPECT_EQ((*readBack)->title, QStringLiteral("Renamed"));
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/t1"), "GET").size(), 1);
}

TEST_F(TaskServiceTest, AStaleIfMatchGivesConflictAndRecordsTheFreshEtag)
{
    seed(QStringLiteral("t1"));
    const TaskSendOutcome first =
        test::waitForTask(tasks.sendTaskPatch(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("One")}}, std::nullopt));
    ASSERT_EQ(first.status, TaskSendStatus::ok);
    const QString afterFirst = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    EXPECT_EQ(first.etag, afterFirst);
    EXPECT_EQ(tasks.etagFor(QStringLiteral("t1")), afterFirst);
    ASSERT_TRUE(first.data);
    EXPECT_EQ((*first.data)["title"], "One");
    EXPECT_FALSE(first.task) << "a task of our own is not read back";

    const devbackend::HttpRequest put = sent(QStringLiteral("/api/v1/tasks/t1"), "PUT").last();
    EXPECT_EQ(put.header("X-Reward-Mode"), "server");
    EXPECT_FALSE(put.header("Idempotency-Key").isEmpty());
    EXPECT_TRUE(put.header("If-Match").isEmpty());
    EXPECT_EQ(taskServiceTestBody(put), (Json{{"title", "One"}}));

    // Someone else writes; our ETag is now stale.
    devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "Theirs"}, {"created_by", ada.account().userId.toStdString()}});
    const QString fresh = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    ASSERT_NE(fresh, afterFirst);
    const TaskSendOutcome second = test::waitForTask(
        tasks.sendTaskPatch(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Two")}}, afterFirst));
    EXPECT_EQ(second.status, TaskSendStatus::conflict);
    EXPECT_EQ(second.etag, fresh);
    EXPECT_EQ(tasks.etagFor(QStringLiteral("t1")), fresh);
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/t1"), "PUT").last().header("If-Match"), afterFirst.toUtf8());
    EXPECT_NE(sent(QStringLiteral("/api/v1/tasks/t1"), "PUT").last().header("Idempotency-Key"), put.header("Idempotency-Key"))
        << "every send has its own key";

    // The queued write is made against the ETag it was queued with: a stale one meets the conflict.
    const std::exception_ptr staleWrite = taskServiceTestFailure(
        tasks.updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Late")}}, QStringLiteral("k-late"), afterFirst));
    const auto* stale = failureAs<TaskConflictException>(staleWrite);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->etag(), fresh);
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/t1"), "PUT").last().header("If-Match"), afterFirst.toUtf8());
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/t1"), "PUT").last().header("Idempotency-Key"), "k-late");
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t1")).value()["title"], "Theirs");
    ASSERT_TRUE(test::waitForTask(
        tasks.updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Current")}}, std::nullopt, fresh)));
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t1")).value()["title"], "Current");

    // Without an ETag it sends no If-Match; the conflict is thrown with the answer's ETag.
    answer("PUT", QStringLiteral("/api/v1/tasks/t1"), 412,
           Json{{"error", {{"code", "precondition_failed"}, {"message", "changed"}, {"details", {{"etag", "\"e9\""}}}}}});
    const std::exception_ptr conflict =
        taskServiceTestFailure(tasks.updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("x")}}));
    const auto* typed = failureAs<TaskConflictException>(conflict);
    ASSERT_TRUE(typed);
    EXPECT_STREQ(typed->what(), "TaskConflictException(task: t1, etag: \"e9\")");
    EXPECT_EQ(tasks.etagFor(QStringLiteral("t1")), QStringLiteral("\"e9\""));
}

// A journaled edit sent again after a restart carries its first key: the server answers the
// first write again and stores nothing new.
TEST_F(TaskServiceTest, APatchSentAgainWithItsKeyIsStoredOnce)
{
    seed(QStringLiteral("t1"));
    const QString key = QStringLiteral("journal-key-1");
    const TaskSendOutcome first = test::waitForTask(tasks.sendTaskPatch(
        QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("First")}}, std::nullopt, key));
    ASSERT_EQ(first.status, TaskSendStatus::ok);
    const QString etagAfterFirst = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));

    const TaskSendOutcome again = test::waitForTask(tasks.sendTaskPatch(
        QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Second")}}, std::nullopt, key));
    EXPECT_EQ(again.status, TaskSendStatus::ok);
    ASSERT_TRUE(again.data);
    EXPECT_EQ((*again.data)["title"], "First") << "the first answer, again";
    EXPECT_EQ(devbackend::standInTaskEtag(store(), QStringLiteral("t1")), etagAfterFirst) << "no second write";
    const QList<devbackend::HttpRequest> puts = sent(QStringLiteral("/api/v1/tasks/t1"), "PUT");
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts[0].header("Idempotency-Key"), key.toUtf8());
    EXPECT_EQ(puts[1].header("Idempotency-Key"), key.toUtf8());
}

TEST_F(TaskServiceTest, EachPatchAnswerHasItsOutcome)
{
    seed(QStringLiteral("mine"));
    const Json mirroredSource = Json{{"vendor", "linear"}, {"reference", "ENG-1"}};
    seed(QStringLiteral("mirrored"), Json{{"source", mirroredSource}});
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* task;
        TaskSendStatus status;
        std::optional<QString> message;
    };
    const auto refuse = [this](devbackend::StandInMirrorRefusal refusal) {
        return [this, refusal] { devbackend::standInRefuseMirroredTaskWrites(store(), refusal); };
    };
    const auto scripted = [this](int status, Json body) {
        return [this, status, body] { answer("PUT", QStringLiteral("/api/v1/tasks/mine"), status, body); };
    };
    const auto error = [](const char* code, const char* message) {
        return Json{{"error", {{"code", code}, {"message", message}, {"details", Json::object()}}}};
    };
    const std::vector<Case> cases = {
        {"403 from a mirror", refuse(devbackend::StandInMirrorRefusal::forbidden), "mirrored", TaskSendStatus::denied,
         QStringLiteral("This task is kept in its tracker; edit it there")},
        {"409 task_mirrored", refuse(devbackend::StandInMirrorRefusal::mirrored), "mirrored", TaskSendStatus::denied,
         QStringLiteral("This task is mirrored from its tracker")},
        {"503 task_mirror_unavailable", refuse(devbackend::StandInMirrorRefusal::unavailable), "mirrored",
         TaskSendStatus::unavailable, QStringLiteral("The task's tracker can't be reached")},
        {"403 without a message", scripted(403, Json::object()), "mine", TaskSendStatus::denied,
         QStringLiteral("You can't edit this task")},
        {"409 of another kind", scripted(409, error("version_clash", "Try again")), "mine", TaskSendStatus::failed,
         QStringLiteral("Try again")},
        {"503 of another kind", scripted(503, error("overloaded", "Busy")), "mine", TaskSendStatus::failed,
         QStringLiteral("Busy")},
        {"500", scripted(500, error("boom", "Boom")), "mine", TaskSendStatus::failed, std::nullopt},
        {"410", scripted(410, Json{{"detail", "Gone"}}), "mine", TaskSendStatus::notFound, QStringLiteral("Gone")},
        {"422 with detail", scripted(422, Json{{"detail", "Bad"}}), "mine", TaskSendStatus::failed, QStringLiteral("Bad")},
        {"204 is a success", scripted(204, Json()), "mine", TaskSendStatus::ok, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devbackend::standInRefuseMirroredTaskWrites(store(), devbackend::StandInMirrorRefusal::none);
        process.backend()->clearOverrides();
        tasks.writeEtag(QString::fromLatin1(c.task), QStringLiteral("kept"));
        c.arrange();
        const TaskSendOutcome outcome = test::waitForTask(
            tasks.sendTaskPatch(QString::fromLatin1(c.task), TaskPatchMap{{QStringLiteral("title"), Json("t")}}, std::nullopt));
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(outcome.groupShares.isEmpty());
        if (c.status != TaskSendStatus::ok)
            EXPECT_EQ(tasks.etagFor(QString::fromLatin1(c.task)), QStringLiteral("kept"));
    }

    // A mirrored task's accepted write reads the task back, with the write's shares and moves.
    devbackend::standInRefuseMirroredTaskWrites(store(), devbackend::StandInMirrorRefusal::none);
    process.backend()->clearOverrides();
    devbackend::standInScriptTaskWriteEffects(
        store(), QStringLiteral("mirrored"),
        Json::array({Json{{"share_id", "s1"}, {"team_id", acme.toStdString()}, {"name", "Acme"}}}),
        Json::array({Json{{"task_id", "mirrored"}, {"from_stage", "todo"}, {"to_stage", "review"}, {"group", "delivery"}}}));
    const TaskSendOutcome ok = test::waitForTask(
        tasks.sendTaskPatch(QStringLiteral("mirrored"), TaskPatchMap{{QStringLiteral("title"), Json("Synced")}}, std::nullopt));
    ASSERT_EQ(ok.status, TaskSendStatus::ok);
    ASSERT_TRUE(ok.task);
    EXPECT_EQ((*ok.task)->title, QStringLiteral("Synced"));
    EXPECT_EQ(ok.groupShares, (QList<GroupShare>{GroupShare{QStringLiteral("s1"), acme, QStringLiteral("Acme")}}));
    EXPECT_EQ(ok.stageMoves.size(), 1);
}

TEST_F(TaskServiceTest, BatchReadsSendUniqueIdsInBatchesOfTwoHundred)
{
    QStringList ids;
    for (int i = 0; i < 450; ++i)
        ids << seed(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')));
    QStringList asked = ids;
    asked += ids.mid(100, 50); // repeats, sent once
    asked.insert(10, ids.first());

    const std::optional<QList<Task>> read = test::waitForTask(tasks.getTasksByIds(asked));
    ASSERT_TRUE(read);
    QStringList got;
    for (const Task& task : *read)
        got << task->id;
    EXPECT_EQ(got, ids);

    const QList<devbackend::HttpRequest> batches = sent(QStringLiteral("/api/v1/tasks/batch"), "GET");
    ASSERT_EQ(batches.size(), 3);
    QStringList sentIds;
    QList<qsizetype> sizes;
    for (const devbackend::HttpRequest& batch : batches) {
        const QStringList part = QUrlQuery(batch.query).allQueryItemValues(QStringLiteral("task_ids"), QUrl::FullyDecoded);
        sizes << part.size();
        sentIds += part;
    }
    EXPECT_EQ(sizes, (QList<qsizetype>{200, 200, 50}));
    EXPECT_EQ(sentIds, ids);

    process.backend()->clearRequestLog();
    EXPECT_EQ(test::waitForTask(tasks.getTasksByIds({})), QList<Task>());
    EXPECT_EQ(test::waitForTask(tasks.getChatLinks({})), QList<TaskChatLink>());
    EXPECT_TRUE(process.backend()->requestLog().isEmpty()) << "nothing to ask, nothing sent";

    answer("GET", QStringLiteral("/api/v1/tasks/batch"), 200, Json{{"items", Json::array()}});
    answer("GET", QStringLiteral("/api/v1/tasks/batch"), 200, Json{{"data", Json::array()}});
    EXPECT_FALSE(test::waitForTask(tasks.getTasksByIds(ids))) << "one bad batch drops the whole read";
}

TEST_F(TaskServiceTest, AnIdThatIsNotOneSegmentFailsBeforeAnyRequest)
{
    const auto patch = TaskPatchMap{{QStringLiteral("title"), Json("x")}};
    for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QString(), QStringLiteral("a/b")}) {
        SCOPED_TRACE(id.toStdString());
        process.backend()->clearRequestLog();
        EXPECT_EQ(test::waitForTask(tasks.sendTaskPatch(id, patch, QStringLiteral("e"))).status, TaskSendStatus::failed);
        EXPECT_FALSE(test::waitForTask(tasks.getTaskById(id)));
        EXPECT_FALSE(test::waitForTask(tasks.fetchTaskForSync(id)).gone);
        EXPECT_FALSE(test::waitForTask(tasks.deleteTask(id)));
        EXPECT_FALSE(test::waitForTask(tasks.restoreTask(id)));
        EXPECT_FALSE(test::waitForTask(tasks.disconnectChat(id, QStringLiteral("r1"))));
        EXPECT_FALSE(test::waitForTask(tasks.disconnectChat(QStringLiteral("t1"), id)));
        EXPECT_FALSE(test::waitForTask(tasks.assignUserToTask(QStringLiteral("u"), QStringLiteral("u"), id, {}, {})));
        for (const std::exception_ptr& failure :
             {taskServiceTestFailure(tasks.updateTask(id, patch)),
              taskServiceTestFailure(tasks.updateHierarchy(id, std::nullopt, QStringLiteral("p"), true, false)),
              taskServiceTestFailure(tasks.editAttachedDocuments(id, [](const QStringList& ids) { return ids; }))}) {
            const auto* refused = failureAs<BackendApiException>(failure);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->kind(), BackendErrorKind::notFound);
        }
        EXPECT_TRUE(process.backend()->requestLog().isEmpty());
    }
}

TEST_F(TaskServiceTest, PagedReadsFollowCursorsAndMergeParentLinks)
{
    const QString goal = seed(QStringLiteral("goal"), Json{{"team_id", acme.toStdString()}});
    for (int i = 0; i < 230; ++i)
        seed(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')),
             Json{{"team_id", acme.toStdString()}, {"parent_ids", Json::array({goal.toStdString()})}});
    seed(QStringLiteral("personal"));

    const TaskFullRead full = test::waitForTask(tasks.getAllTasksWithParentLinks(acme));
    EXPECT_EQ(full.tasks.size(), 231);
    EXPECT_EQ(full.tasks.first()->id, goal);
    EXPECT_EQ(full.parentLinks.size(), 230);
    EXPECT_EQ(full.parentLinks.value(QStringLiteral("w229")), QStringList{goal});
    EXPECT_TRUE(full.asOf);
    const QList<devbackend::HttpRequest> pages = sent(kTaskListPath, "GET");
    ASSERT_EQ(pages.size(), 2);
    const QUrlQuery first(pages.first().query);
    EXPECT_EQ(first.queryItemValue(QStringLiteral("scope")), QStringLiteral("workspace"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("include_ancestors")), QStringLiteral("true"));
    EXPECT_TRUE(QUrlQuery(pages.last().query).hasQueryItem(QStringLiteral("cursor")));

    const TaskFullRead mine = test::waitForTask(tasks.getAllTasksWithParentLinks(std::nullopt));
    ASSERT_EQ(mine.tasks.size(), 1);
    EXPECT_EQ(mine.tasks.first()->id, QStringLiteral("personal"));

    process.clock().advanceMs(60'000);
    const QString since = formatWireTime(process.clock().now());
    Json renamed = *devbackend::standInTaskRow(store(), QStringLiteral("w005"));
    renamed["title"] = "Renamed";
    renamed["updated_at"] = since;
    devbackend::standInPutTask(store(), renamed);
    const TaskDeltaRead delta = test::waitForTask(tasks.getAllTasksChanges(since, acme));
    EXPECT_EQ(delta.ids.size(), 231);
    EXPECT_EQ(delta.ids.first(), goal);
    ASSERT_EQ(delta.changed.size(), 2) << "the changed task and its ancestor";
    EXPECT_EQ(delta.changed.first()->title, QStringLiteral("Renamed"));
    EXPECT_EQ(delta.changed.last()->id, goal);
    EXPECT_EQ(delta.parentLinks.value(QStringLiteral("w005")), QStringList{goal});
    EXPECT_EQ(delta.subtaskCounts.value(goal), (TaskSubtaskPair{230, 0}));
    EXPECT_TRUE(delta.asOf);
}

TEST_F(TaskServiceTest, ARepeatingCursorOrEndlessPagingFailsTheRead)
{
    answer("GET", kTaskListPath, 200, Json{{"data", Json::array()}, {"next_cursor", "c1"}}, 0);
    const std::exception_ptr repeated = taskServiceTestFailure(tasks.getAllTasksWithParentLinks(acme));
    const auto* typed = failureAs<TaskListReadException>(repeated);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->reason(),
              QStringLiteral("GET /api/v1/tasks/ (scope workspace) failed: next_cursor \"c1\" repeats an earlier page"));
    EXPECT_EQ(sent(kTaskListPath, "GET").size(), 2) << "the page that repeats the cursor is the last one read";

    // A fresh cursor on every page: the 201st page is never asked for.
    process.backend()->clearOverrides();
    answer("GET", kTaskListPath, 500, Json{{"detail", "down"}});
    const std::exception_ptr downFailure = taskServiceTestFailure(tasks.getAllTasksWithParentLinks(std::nullopt));
    const auto* down = failureAs<TaskListReadException>(downFailure);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->kind(), BackendErrorKind::server);
    EXPECT_TRUE(down->reason().startsWith(QStringLiteral("GET /api/v1/tasks/ (scope personal) failed: BackendApiException server, status 500, ")));
    const QString base = sent(kTaskListPath, "GET").last().query;
    for (int page = 0; page <= TaskService::kMaxListPages; ++page) {
        const QString query = page == 0 ? base : base + QStringLiteral("&cursor=c%1").arg(page);
        process.backend()->overrideRoute(
            "GET", kTaskListPath,
            devbackend::ScriptedAnswer::json(200, Json{{"data", Json::array()}, {"next_cursor", QStringLiteral("c%1").arg(page + 1).toStdString()}}),
            query);
    }
    process.backend()->clearRequestLog();
    const std::exception_ptr endlessFailure = taskServiceTestFailure(tasks.getAllTasksWithParentLinks(std::nullopt));
    const auto* endless = failureAs<TaskListReadException>(endlessFailure);
    ASSERT_TRUE(endless);
    EXPECT_TRUE(endless->reason().endsWith(QStringLiteral("more than 200 pages")));
    EXPECT_EQ(sent(kTaskListPath, "GET").size(), TaskService::kMaxListPages);

    process.backend()->clearOverrides();
    answer("GET", kTaskListPath, 200, Json{{"rows", Json::array()}});
    const std::exception_ptr shapelessFailure = taskServiceTestFailure(tasks.searchGoals(QStringLiteral("q"), std::nullopt, acme));
    const auto* shapeless = failureAs<TaskListReadException>(shapelessFailure);
    ASSERT_TRUE(shapeless);
    EXPECT_STREQ(shapeless->what(),
                 "TaskListReadException: GET /api/v1/tasks/ (scope workspace) failed: status 200 with no data list");
}

TEST_F(TaskServiceTest, SinglePageListsReportTheirFailureInsteadOfAnEmptyList)
{
    seed(QStringLiteral("parent"));
    seed(QStringLiteral("child"), Json{{"parent_ids", Json::array({"parent"})}});
    seed(QStringLiteral("gone"), Json{{"deleted_at", "2026-01-01T00:00:00Z"}});
    EXPECT_EQ(test::waitForTask(tasks.getTasksByParentId(QStringLiteral("parent"))).size(), 1);
    const QList<Task> trash = test::waitForTask(tasks.getTrashedTasks());
    ASSERT_EQ(trash.size(), 1);
    EXPECT_EQ(trash.first()->id, QStringLiteral("gone"));

    answer("GET", kTaskListPath, 503, Json{{"detail", "busy"}}, 2);
    EXPECT_TRUE(failureAs<TaskListReadException>(taskServiceTestFailure(tasks.getTasksByParentId(QStringLiteral("parent")))));
    EXPECT_TRUE(failureAs<TaskListReadException>(taskServiceTestFailure(tasks.getTrashedTasks())));
    answer("GET", kTaskListPath, 503, Json{{"detail", "busy"}});
    EXPECT_TRUE(failureAs<TaskListReadException>(
        taskServiceTestFailure(tasks.getTasksByChatRoomWithSubtaskCounts(QStringLiteral("r1")))))
        << "a room whose tasks cannot be read is not an empty room";
}

TEST_F(TaskServiceTest, AnySuccessStatusCountsAndTimesGoOutInUtc)
{
    // A 201 to the create is a created task, read back.
    seed(QStringLiteral("made"));
    answer("POST", kTaskListPath, 201, Json{{"data", {{"id", "made"}}}, {"group_shares", Json::array({Json{{"share_id", "s"}, {"team_id", "g"}, {"name", "G"}}})}});
    TaskCreateRequest request;
    request.id = QStringLiteral("made");
    request.title = QStringLiteral("Made");
    request.creatorId = ada.account().userId;
    request.dueDate = Instant::fromSeconds(1'767'000'000);
    QList<GroupShare> shares;
    request.onGroupShares = [&shares](const QList<GroupShare>& given) { shares = given; };
    const std::optional<Task> created = test::waitForTask(tasks.createTask(request));
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)->id, QStringLiteral("made"));
    EXPECT_EQ(shares.size(), 1);
    const Json body = taskServiceTestBody(sent(kTaskListPath, "POST").last());
    EXPECT_EQ(sent(kTaskListPath, "POST").last().header("Idempotency-Key"), "made") << "the task id keys its create";
    for (const char* key : {"created_at", "updated_at", "last_activity", "due_date"})
        EXPECT_TRUE(QString::fromStdString(body[key].get<std::string>()).endsWith(QLatin1Char('Z'))) << key;
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/made/assignments"), "POST").size(), 1) << "the creator is assigned";

    // The queued write's stamp and dates are UTC too, under the backend's keys.
    ASSERT_TRUE(test::waitForTask(tasks.updateTask(
        QStringLiteral("made"), TaskPatchMap{{QStringLiteral("dueDate"), Instant::fromSeconds(1'767'000'000)},
                                             {QStringLiteral("status"), TaskStatus::done},
                                             {QStringLiteral("skillTags"), Json::array({"qt"})}})));
    const Json queued = taskServiceTestBody(sent(QStringLiteral("/api/v1/tasks/made"), "PUT").last());
    EXPECT_EQ(queued["due_date"], Json(formatWireTime(Instant::fromSeconds(1'767'000'000))));
    EXPECT_EQ(queued["status"], "done");
    EXPECT_EQ(queued["skill_tags"], Json::array({"qt"}));
    EXPECT_TRUE(QString::fromStdString(queued["updated_at"].get<std::string>()).endsWith(QLatin1Char('Z')));
    EXPECT_FALSE(queued.contains("dueDate"));

    // Delete and restore take any 2xx; disconnecting takes a 200 as well as the 204.
    answer("DELETE", QStringLiteral("/api/v1/tasks/made"), 204, Json());
    EXPECT_TRUE(test::waitForTask(tasks.deleteTask(QStringLiteral("made"))));
    EXPECT_TRUE(sent(QStringLiteral("/api/v1/tasks/made"), "DELETE").last().header("Content-Type").isEmpty());
    EXPECT_TRUE(test::waitForTask(tasks.restoreTask(QStringLiteral("made"))));
    answer("DELETE", QStringLiteral("/api/v1/tasks/made/chat-links/r1"), 200, Json{{"ok", true}});
    EXPECT_TRUE(test::waitForTask(tasks.disconnectChat(QStringLiteral("made"), QStringLiteral("r1"))));
}

TEST_F(TaskServiceTest, AnAnswerAfterTheServiceEndedIsDroppedAndNothingMoreIsSent)
{
    // The account's session (and its task service) can end while a create is out: the answer then
    // arrives for a service that is gone, and the create must not go on to assign or read back.
    auto service = std::make_unique<TaskService>(
        BackendJsonClient(ada.session().credentials().currentToken, QStringLiteral("/api/v1/tasks")),
        []() -> QCoro::Task<std::optional<User>> {
            User user;
            user.id = QStringLiteral("ada");
            co_return user;
        },
        process.clock(), [] { return std::optional<QString>(QStringLiteral("ada")); });
    TaskCreateRequest request;
    request.id = QStringLiteral("late");
    request.title = QStringLiteral("Late");
    request.creatorId = ada.account().userId;
    QCoro::Task<std::optional<Task>> creating = service->createTask(request);
    service.reset();
    EXPECT_FALSE(test::waitForTask(std::move(creating)));
    EXPECT_EQ(sent(kTaskListPath, "POST").size(), 1) << "the create itself went out";
    EXPECT_TRUE(sent(QStringLiteral("/api/v1/tasks/late/assignments"), "POST").isEmpty());
    EXPECT_TRUE(sent(QStringLiteral("/api/v1/tasks/late"), "GET").isEmpty());
}

// Reads the process clock; the first read runs `onRead` once (here: as a batch's rows are mapped).
class TaskServiceTestTrippingClock final : public Clock
{
public:
    explicit TaskServiceTestTrippingClock(const Clock& inner) : _inner(inner) {}
    Instant now() const override
    {
        if (onRead)
            std::exchange(onRead, {})();
        return _inner.now();
    }
    qint64 monotonicMicros() const override { return _inner.monotonicMicros(); }

    mutable std::function<void()> onRead;

private:
    const Clock& _inner;
};

TEST_F(TaskServiceTest, ABatchReadWhoseSessionEndsWhileItsRowsAreMappedSendsNoMoreBatches)
{
    // The first batch is long enough to be mapped on the pool; the session ends while it is.
    Json items = Json::array();
    for (int i = 0; i < 30; ++i)
        items.push_back(Json{{"id", QStringLiteral("t%1").arg(i).toStdString()}, {"title", "T"},
                             {"created_by", ada.account().userId.toStdString()}});
    answer("GET", QStringLiteral("/api/v1/tasks/batch"), 200, Json{{"items", items}}, 2);
    QStringList ids;
    for (int i = 0; i <= TaskService::kBatchSize; ++i)
        ids.append(QStringLiteral("t%1").arg(i));
    TaskServiceTestTrippingClock clock(process.clock());
    auto service = std::make_unique<TaskService>(
        BackendJsonClient(ada.session().credentials().currentToken, QStringLiteral("/api/v1/tasks")),
        TaskService::SignedInUserReader(), clock, [this] { return std::optional<QString>(ada.account().userId); });
    // Posted before the mapping goes to the pool, so it runs before the read resumes.
    QObject context;
    clock.onRead = [&service, &context] {
        QMetaObject::invokeMethod(&context, [&service] { service.reset(); }, Qt::QueuedConnection);
    };
    QCoro::Task<std::optional<QList<Task>>> reading = service->getTasksByIds(ids);
    EXPECT_FALSE(test::waitForTask(std::move(reading))) << "a read cut short is a failed read, never a part";
    EXPECT_FALSE(service);
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/batch"), "GET").size(), 1);
}

// The session can end while a read is out: its caller gets the read's failure, and nothing of the
// ended service (its viewer reader) is read for the answer.
TEST_F(TaskServiceTest, AReadAnsweredAfterItsServiceWentFailsWithoutReadingTheService)
{
    seed(QStringLiteral("kid"), Json{{"parent_ids", Json::array({"top"})}});
    auto asksAfterGone = std::make_shared<int>(0);
    auto gone = std::make_shared<bool>(false);
    auto service = std::make_unique<TaskService>(
        BackendJsonClient(ada.session().credentials().currentToken, QStringLiteral("/api/v1/tasks")),
        TaskService::SignedInUserReader(), process.clock(), [this, asksAfterGone, gone] {
            if (*gone)
                ++*asksAfterGone;
            return std::optional<QString>(ada.account().userId);
        });
    QCoro::Task<QList<Task>> read = service->getTasksByParentId(QStringLiteral("top"));
    service.reset();
    *gone = true;
    const std::exception_ptr failure = taskServiceTestFailure(std::move(read));
    const auto* listFailure = failureAs<TaskListReadException>(failure);
    ASSERT_TRUE(listFailure);
    EXPECT_EQ(listFailure->error().code, QStringLiteral("not_authenticated"));
    EXPECT_EQ(*asksAfterGone, 0);
}

TEST_F(TaskServiceTest, LifecycleWritesThrowRefusalsOfMirroredTasks)
{
    seed(QStringLiteral("m"), Json{{"source", {{"vendor", "linear"}}}});
    devbackend::standInRefuseMirroredTaskWrites(store(), devbackend::StandInMirrorRefusal::mirrored);
    const std::exception_ptr refusal = taskServiceTestFailure(tasks.deleteTask(QStringLiteral("m")));
    const auto* refused = failureAs<TaskWriteRefusedException>(refusal);
    ASSERT_TRUE(refused);
    EXPECT_STREQ(refused->what(), "TaskWriteRefusedException: This task is mirrored from its tracker");
    EXPECT_TRUE(failureAs<TaskWriteRefusedException>(
        taskServiceTestFailure(tasks.updateTask(QStringLiteral("m"), TaskPatchMap{{QStringLiteral("title"), Json("x")}}))));

    devbackend::standInRefuseMirroredTaskWrites(store(), devbackend::StandInMirrorRefusal::unavailable);
    const std::exception_ptr unreachable = taskServiceTestFailure(tasks.restoreTask(QStringLiteral("m")));
    const auto* unavailable = failureAs<TaskMirrorUnavailableException>(unreachable);
    ASSERT_TRUE(unavailable);
    EXPECT_STREQ(unavailable->what(), "TaskMirrorUnavailableException: The task's tracker can't be reached");
    const std::exception_ptr passedOnFailure =
        taskServiceTestFailure(tasks.updateTask(QStringLiteral("m"), TaskPatchMap{{QStringLiteral("title"), Json("x")}}));
    const auto* passedOn = failureAs<BackendApiException>(passedOnFailure);
    ASSERT_TRUE(passedOn);
    EXPECT_EQ(passedOn->status(), 503) << "the queued write passes a 503 on as the backend's error";

    // Any other refusal is thrown too: a queued write that was not taken never reads as written.
    for (const int status : {400, 404, 410, 422}) {
        SCOPED_TRACE(status);
        answer("PUT", QStringLiteral("/api/v1/tasks/m"), status, Json{{"error", {{"code", "nope"}, {"message", "Not taken"}}}});
        const std::exception_ptr refusedWrite =
            taskServiceTestFailure(tasks.updateTask(QStringLiteral("m"), TaskPatchMap{{QStringLiteral("title"), Json("x")}}));
        const auto* notTaken = failureAs<BackendApiException>(refusedWrite);
        ASSERT_TRUE(notTaken);
        EXPECT_EQ(notTaken->status(), status);
        EXPECT_EQ(notTaken->message(), QStringLiteral("Not taken"));
    }
}

TEST_F(TaskServiceTest, TemplatesHierarchyDocumentsAndChatLinksRoundTrip)
{
    const std::optional<Task> made = test::waitForTask(tasks.createTemplate(QStringLiteral("tpl"), acme));
    ASSERT_TRUE(made) << "the created template is read as the row it is";
    EXPECT_EQ((*made)->id, QStringLiteral("tpl"));
    const std::optional<QList<Task>> templates = test::waitForTask(tasks.getTemplates(acme));
    ASSERT_TRUE(templates);
    ASSERT_EQ(templates->size(), 1);

    seed(QStringLiteral("p"));
    seed(QStringLiteral("c"));
    const std::optional<Task> placed =
        test::waitForTask(tasks.updateHierarchy(QStringLiteral("c"), std::nullopt, QStringLiteral("p"), true, false));
    ASSERT_TRUE(placed);
    EXPECT_EQ((*placed)->parentLinkIds, QStringList{QStringLiteral("p")});
    EXPECT_EQ(taskServiceTestBody(sent(QStringLiteral("/api/v1/tasks/c/hierarchy"), "PATCH").last()),
              (Json{{"source_parent_id", nullptr}, {"target_parent_id", "p"}, {"mode", "add"}, {"before_task_id", nullptr}}));

    // A document edit that meets a concurrent write reads again and applies to the fresh list.
    seed(QStringLiteral("d"), Json{{"attached_document_ids", Json::array({"doc1"})}});
    answer("PUT", QStringLiteral("/api/v1/tasks/d"), 412, Json{{"error", {{"code", "precondition_failed"}, {"message", "m"}, {"details", Json::object()}}}});
    ASSERT_TRUE(test::waitForTask(tasks.editAttachedDocuments(
        QStringLiteral("d"), [](const QStringList& ids) { return ids + QStringList{QStringLiteral("doc2")}; })));
    EXPECT_EQ((*devbackend::standInTaskRow(store(), QStringLiteral("d")))["attached_document_ids"], Json::array({"doc1", "doc2"}));
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/d"), "PUT").size(), 2);
    EXPECT_EQ(tasks.etagFor(QStringLiteral("d")), devbackend::standInTaskEtag(store(), QStringLiteral("d")));
    answer("PUT", QStringLiteral("/api/v1/tasks/d"), 412, Json::object(), 3);
    EXPECT_FALSE(test::waitForTask(tasks.editAttachedDocuments(QStringLiteral("d"), [](const QStringList& ids) { return ids; })));

    const QString room = backend()->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), acme,
                                               ada.account().userId, {ada.account().userId});
    const std::optional<TaskChatLink> link = test::waitForTask(tasks.connectChat(QStringLiteral("p"), room));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->chatRoomId, room);
    std::exception_ptr refusal;
    EXPECT_FALSE(test::waitForTask(tasks.connectChat(QStringLiteral("p"), QStringLiteral("nowhere"), std::nullopt,
                                                     [&refusal](std::exception_ptr error) { refusal = error; })));
    ASSERT_TRUE(failureAs<BackendApiException>(refusal));
    EXPECT_EQ(failureAs<BackendApiException>(refusal)->status(), 404);
    const std::optional<QList<TaskChatLink>> links = test::waitForTask(tasks.getChatLinks({QStringLiteral("p"), QStringLiteral("p")}));
    ASSERT_TRUE(links);
    EXPECT_EQ(links->size(), 1);
    const TaskRoomRead roomRead = test::waitForTask(tasks.getTasksByChatRoomWithSubtaskCounts(room));
    ASSERT_EQ(roomRead.tasks.size(), 1);
    EXPECT_EQ(roomRead.counts.value(QStringLiteral("p")), (TaskRoomCount{0, 1}));
    EXPECT_TRUE(test::waitForTask(tasks.disconnectChat(QStringLiteral("p"), room)));
}

// The server filters drafts, but a row that slips through (a stale cache, a faulty proxy) must not
// be stored or shown to someone outside the draft's people on any read path.
TEST_F(TaskServiceTest, ADraftOfOtherPeopleReachesNoReadOfTheViewer)
{
    const std::string me = ada.account().userId.toStdString();
    const auto row = [](const char* id, Json more) {
        Json made = Json{{"id", id}, {"title", id}, {"created_by", "bob"}, {"status", "todo"}};
        made.update(more);
        return made;
    };
    const struct
    {
        Json row;
        bool shown;
    } cases[] = {
        {row("bobs-draft", {{"visibility", "private"}}), false},
        {row("my-draft", {{"visibility", "private"}, {"created_by", me}}), true},
        {row("owned-draft", {{"visibility", "private"}, {"user_id", me}}), true},
        {row("given-draft", {{"visibility", "private"}, {"owner_user_id", me}}), true},
        {row("assigned-draft",
             {{"visibility", "private"}, {"task_assignments", Json::array({Json{{"id", "a1"}, {"actor_id", me}}})}}),
         true},
        {row("other-assigned-draft",
             {{"visibility", "private"}, {"task_assignments", Json::array({Json{{"id", "a2"}, {"actor_id", "cy"}}})}}),
         false},
        {row("granted-draft", {{"visibility", "private"}, {"can_edit", true}}), true},
        {row("view-granted-draft", {{"visibility", "private"}, {"can_edit", false}}), true},
        {row("unjudged-draft", {{"visibility", "private"}, {"can_edit", "no"}}), false},
        {row("team-task", {{"visibility", "team"}}), true},
        {row("unmarked-task", Json::object()), true},
    };
    Json rows = Json::array();
    QStringList allIds;
    QStringList shownIds;
    for (const auto& c : cases) {
        rows.push_back(c.row);
        allIds << QString::fromStdString(c.row["id"].get<std::string>());
        if (c.shown)
            shownIds << allIds.last();
    }
    const auto idsOf = [](const QList<Task>& tasks) {
        QStringList ids;
        for (const Task& task : tasks)
            ids << task->id;
        return ids;
    };

    answer("GET", kTaskListPath, 200, Json{{"data", rows}});
    EXPECT_EQ(idsOf(test::waitForTask(tasks.getTasksByParentId(QStringLiteral("p")))), shownIds) << "a list page";

    answer("GET", QStringLiteral("/api/v1/tasks/search/draft"), 200, Json{{"data", rows}});
    const std::optional<QList<Task>> found = test::waitForTask(tasks.findTasks(QStringLiteral("draft"), 20));
    ASSERT_TRUE(found);
    EXPECT_EQ(idsOf(*found), shownIds) << "a search";

    answer("GET", QStringLiteral("/api/v1/tasks/batch"), 200, Json{{"items", rows}});
    const std::optional<QList<Task>> batch = test::waitForTask(tasks.getTasksByIds(allIds));
    ASSERT_TRUE(batch);
    EXPECT_EQ(idsOf(*batch), shownIds) << "a batch by ids";

    // The delta's two reads share the answer: the hidden draft is neither changed nor kept in scope.
    Json ids = Json::array();
    for (const QString& id : std::as_const(allIds))
        ids.push_back(id.toStdString());
    answer("GET", kTaskListPath, 200, Json{{"data", rows}, {"ids", ids}}, 2);
    const TaskDeltaRead delta = test::waitForTask(tasks.getAllTasksChanges(QStringLiteral("2026-01-01T00:00:00Z"), acme));
    EXPECT_EQ(idsOf(delta.changed), shownIds);
    EXPECT_EQ(delta.ids, shownIds) << "no older copy of a hidden draft stays in the scope";

    // By id: another's draft reads as gone, so the store drops any copy it had.
    for (const auto& c : cases) {
        const QString id = QString::fromStdString(c.row["id"].get<std::string>());
        answer("GET", QStringLiteral("/api/v1/tasks/") + id, 200, Json{{"data", c.row}});
        const TaskSyncRead read = test::waitForTask(tasks.fetchTaskForSync(id));
        EXPECT_EQ(read.task.has_value(), c.shown) << id.toStdString();
        EXPECT_EQ(read.gone, !c.shown) << id.toStdString();
    }
}

// A write's answer carries the row as the server now has it: one the viewer may not see is not
// handed back to be stored.
TEST_F(TaskServiceTest, AWritesAnswerOfAnotherPersonsDraftGivesNoTask)
{
    const std::string me = ada.account().userId.toStdString();
    const struct
    {
        const char* id;
        Json row;
        bool shown;
    } cases[] = {
        {"bobs-draft", Json{{"visibility", "private"}, {"created_by", "bob"}}, false},
        {"my-draft", Json{{"visibility", "private"}, {"created_by", me}}, true},
        {"team-task", Json{{"visibility", "team"}, {"created_by", "bob"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        Json row = c.row;
        row.update(Json{{"id", c.id}, {"title", c.id}, {"status", "todo"}});
        const QString path = QStringLiteral("/api/v1/tasks/") + id;

        answer("PUT", path, 200, Json{{"data", row}});
        EXPECT_EQ(test::waitForTask(tasks.updateTask(id, TaskPatchMap{{QStringLiteral("title"), Json("T")}})).has_value(),
                  c.shown)
            << "a queued write";

        answer("PUT", path, 200, Json{{"data", row}});
        const TaskSendOutcome sent = test::waitForTask(tasks.sendTaskPatch(id, TaskPatchMap{{QStringLiteral("title"), Json("T")}}, std::nullopt));
        EXPECT_EQ(sent.status, TaskSendStatus::ok) << "the write itself landed";
        EXPECT_EQ(sent.data.has_value(), c.shown) << "a patch";

        answer("PATCH", path + QStringLiteral("/hierarchy"), 200, Json{{"data", row}});
        EXPECT_EQ(test::waitForTask(tasks.updateHierarchy(id, std::nullopt, QStringLiteral("p"), true, false)).has_value(),
                  c.shown)
            << "a move";

        answer("POST", QStringLiteral("/api/v1/tasks/templates"), 200, Json{{"data", row}});
        EXPECT_EQ(test::waitForTask(tasks.createTemplate(id, std::nullopt)).has_value(), c.shown) << "a template";
    }
}

TEST_F(TaskServiceTest, SyncReadsTellGoneTasksAndKeepTheMapToKnownTasks)
{
    seed(QStringLiteral("s"));
    const TaskSyncRead read = test::waitForTask(tasks.fetchTaskForSync(QStringLiteral("s")));
    ASSERT_TRUE(read.task);
    EXPECT_FALSE(tasks.etagFor(QStringLiteral("s"))) << "a plain read adds nothing to the map";
    tasks.writeEtag(QStringLiteral("s"), QStringLiteral("old"));
    test::waitForTask(tasks.fetchTaskForSync(QStringLiteral("s")));
    EXPECT_EQ(tasks.etagFor(QStringLiteral("s")), devbackend::standInTaskEtag(store(), QStringLiteral("s")));

    for (const int status : {403, 404, 410}) {
        answer("GET", QStringLiteral("/api/v1/tasks/s"), status, Json{{"detail", "no"}});
        EXPECT_TRUE(test::waitForTask(tasks.fetchTaskForSync(QStringLiteral("s"))).gone) << status;
    }
    answer("GET", QStringLiteral("/api/v1/tasks/s"), 500, Json{{"detail", "no"}});
    const TaskSyncRead failed = test::waitForTask(tasks.fetchTaskForSync(QStringLiteral("s")));
    EXPECT_FALSE(failed.gone);
    EXPECT_FALSE(failed.task);

    EXPECT_EQ(tasks.forgetEtag(QStringLiteral("s")), devbackend::standInTaskEtag(store(), QStringLiteral("s")));
    EXPECT_FALSE(tasks.forgetEtag(QStringLiteral("s")));
    tasks.writeEtag(QStringLiteral("a"), QStringLiteral("1"));
    tasks.clearEtags();
    EXPECT_FALSE(tasks.etagFor(QStringLiteral("a")));
}

TEST_F(TaskServiceTest, ASilentBackendEndsAPatchAfterThirtySeconds)
{
    seed(QStringLiteral("t1"));
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    process.backend()->overrideRoute("PUT", QStringLiteral("/api/v1/tasks/t1"), silent);
    auto sending = tasks.sendTaskPatch(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("x")}}, std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return !sent(QStringLiteral("/api/v1/tasks/t1"), "PUT").isEmpty(); }));
    test::pumpUntil([] { return false; }, 50);
    process.clock().advanceMs(29'000);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(sending.isReady()) << "still waiting before the answer's time is up";
    process.clock().advanceMs(1'000);
    EXPECT_EQ(test::waitForTask(std::move(sending)).status, TaskSendStatus::failed);
}

TEST_F(TaskServiceTest, SearchTextIsOneSegmentWhateverItHolds)
{
    seed(QStringLiteral("s1"), Json{{"title", "Fix a/b test"}});
    seed(QStringLiteral("s2"), Json{{"title", "Other"}});
    const QList<Task> found = test::waitForTask(tasks.searchTasks(QStringLiteral("a/b"), 10));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->id, QStringLiteral("s1"));
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/search/a/b"), "GET").first().rawPath, QStringLiteral("/api/v1/tasks/search/a%2Fb"));
    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(tasks.searchTasks(QStringLiteral(".."), 10)).isEmpty());
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

// A failed search is told apart from finding nothing: the link picker shows
// "Couldn't load tasks" with a retry for the one, "No matching tasks" for the other.
TEST_F(TaskServiceTest, AFailedSearchIsNoneNotAnEmptyList)
{
    seed(QStringLiteral("s1"), Json{{"title", "Fix login"}});
    const std::optional<QList<Task>> found = test::waitForTask(tasks.findTasks(QStringLiteral("login"), 10));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1);
    const std::optional<QList<Task>> none = test::waitForTask(tasks.findTasks(QStringLiteral("nothing"), 10));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    answer("GET", QStringLiteral("/api/v1/tasks/search/login"), 500, Json{{"error", "boom"}});
    EXPECT_FALSE(test::waitForTask(tasks.findTasks(QStringLiteral("login"), 10)));
    answer("GET", QStringLiteral("/api/v1/tasks/search/login"), 500, Json{{"error", "boom"}});
    EXPECT_TRUE(test::waitForTask(tasks.searchTasks(QStringLiteral("login"), 10)).isEmpty())
        << "the older search still answers an empty list";
}

TEST(TaskServiceRowsTest, LongListsMapOffTheLoopToTheSameTasks)
{
    test::TestProcessContext process; // a fixed clock: rows without times read the same now
    QList<Json> rows;
    for (int i = 0; i < 30; ++i)
        rows.append(Json{{"id", QStringLiteral("r%1").arg(i).toStdString()}, {"title", "T"}, {"can_edit", i % 2 == 0},
                         {"task_assignments", Json::array({Json{{"id", "a"}, {"actor_id", "u"}}})}});
    TaskService tasks(BackendJsonClient::signedOut(), {}, process.clock(), {});
    const QList<Task> mapped = test::waitForTask(tasks.parseRows(rows));
    ASSERT_EQ(mapped.size(), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(mapped[i], taskFromApiRow(rows[i], process.clock().now())) << i;
        EXPECT_EQ(mapped[i]->canEdit, rows[i]["can_edit"].get<bool>());
    }
    rows[29]["due_date"] = "x";
    EXPECT_TRUE(taskServiceTestFailure(tasks.parseRows(rows))) << "one bad row fails the read";
}

TEST(TaskServiceSignedOutTest, NothingIsSentWithoutAToken)
{
    test::TestProcessContext process;
    TaskService tasks(BackendJsonClient::signedOut(QStringLiteral("/api/v1/tasks")), {}, process.clock(), {});
    EXPECT_EQ(test::waitForTask(tasks.sendTaskPatch(QStringLiteral("t"), TaskPatchMap{}, std::nullopt)).status,
              TaskSendStatus::failed);
    EXPECT_FALSE(test::waitForTask(tasks.deleteTask(QStringLiteral("t"))));
    EXPECT_FALSE(test::waitForTask(tasks.assignUserToTask(QStringLiteral("u"), QStringLiteral("u"), QStringLiteral("t"), {}, {})));
    const std::exception_ptr trashFailure = taskServiceTestFailure(tasks.getTrashedTasks());
    const auto* listFailure = failureAs<TaskListReadException>(trashFailure);
    ASSERT_TRUE(listFailure);
    EXPECT_EQ(listFailure->kind(), BackendErrorKind::unauthorised);
    EXPECT_TRUE(failureAs<BackendApiException>(taskServiceTestFailure(tasks.confirmTask(QStringLiteral("t")))));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(TaskServiceTest, ApplyingATemplateAnswersTheRootOnlyWhenOneIsNamed)
{
    const QString path = QStringLiteral("/api/v1/tasks/templates/tpl-1/apply");
    struct Case
    {
        const char* name;
        int status;
        Json body;
        std::optional<QString> root;
    };
    const Case cases[] = {
        {"a root", 200, Json{{"data", Json{{"root", Json{{"id", "r1"}}}}}}, QStringLiteral("r1")},
        {"an empty root id", 200, Json{{"data", Json{{"root", Json{{"id", ""}}}}}}, std::nullopt},
        {"no root", 200, Json{{"data", Json::object()}}, std::nullopt},
        {"a refusal", 404, Json{{"detail", "Template not found"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("POST", path, c.status, c.body);
        EXPECT_EQ(test::waitForTask(tasks.applyTemplate(QStringLiteral("tpl-1"))), c.root);
    }
    const Json posted = *parseJson(QByteArrayView(sent(path, "POST").last().body));
    EXPECT_EQ(posted, (Json{{"target_task_id", nullptr}, {"step_ids", nullptr}, {"title", nullptr}}));
}

} // namespace
} // namespace tolvik
