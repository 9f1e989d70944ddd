#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "database/tasks/task_cache_helper.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <QFile>
#include <QFileInfo>

#include <QHash>

#include <algorithm>
#include <functional>
#include <memory>

namespace tolvik {

namespace {

Task tasksCacheTask(const QString& id, qint64 updatedSeconds, const QString& title = QStringLiteral("A task"))
{
    Task task;
    task.edit().id = id;
    task.edit().title = title;
    task.edit().createdBy = QStringLiteral("alice");
    task.edit().createdAt = Instant::fromSeconds(1714557600);
    task.edit().updatedAt = Instant::fromSeconds(updatedSeconds);
    return task;
}

QStringList tasksCacheIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids << task->id;
    return ids;
}

QStringList tasksCacheNames(SqliteDb& db, const char* type)
{
    const SqlRows rows = test::waitForTask(
        db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                 {QString::fromLatin1(type)}));
    QStringList names;
    for (const SqlRow& row : rows.rows)
        names << row.at(0).asText().value_or(QString());
    return names;
}

QStringList tasksCacheColumns(SqliteDb& db, const QString& table)
{
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')));
    QStringList names;
    for (const SqlRow& row : rows.rows)
        names << row.value(u"name").asText().value_or(QString());
    return names;
}

qint64 tasksCacheCount(SqliteDb& db, const QString& table)
{
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    return rows.rows.first().at(0).asInt64().value_or(-1);
}

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

} // namespace

class TaskCacheTest : public test::CacheFolderTest
{
protected:
    SqliteDb& db() { return *test::waitForTask(cache.database()); }
    QList<TaskQueueRow> pending(const QString& owner)
    {
        return test::waitForTask((owner == kBob ? bobs : cache).getPendingOfflineTasksFor());
    }

    test::FakeClock clock;
    // Alice's and Bob's, one file.
    TaskCacheHelper cache{kAlice, clock};
    TaskCacheHelper bobs{kBob, clock};
};

TEST_F(TaskCacheTest, AFreshFolderGivesVersionFiveAndExactlyTheThreeTables)
{
    SqliteDb& opened = db();
    EXPECT_EQ(QFileInfo(cache.databasePath()).fileName(), QStringLiteral("brisko_task_cache.db"));
    const SqlRows version = test::waitForTask(opened.query(QStringLiteral("PRAGMA user_version")));
    EXPECT_EQ(version.rows.first().at(0).asInt64(), 5);
    EXPECT_EQ(tasksCacheNames(opened, "table"),
              (QStringList{QStringLiteral("offline_task_queue"), QStringLiteral("task_parent_links"), QStringLiteral("tasks")}));
    EXPECT_TRUE(tasksCacheNames(opened, "index").isEmpty());
    EXPECT_EQ(tasksCacheColumns(opened, QStringLiteral("tasks")),
              (QStringList{"id", "user_id", "scope", "json_data", "updated_at"}));
    EXPECT_EQ(tasksCacheColumns(opened, QStringLiteral("task_parent_links")),
              (QStringList{"user_id", "task_id", "parent_task_id"}));
    EXPECT_EQ(tasksCacheColumns(opened, QStringLiteral("offline_task_queue")),
              (QStringList{"id", "operation", "json_data", "status", "retry_count", "idempotency_key", "created_at",
                           "owner_user_id"}));
}

// Older files as those versions wrote them: the queue keeps its rows through every step, the
// cached list goes from version 3 and below, and every column of today is there afterwards.
TEST_F(TaskCacheTest, AnOlderFileIsUpgradedKeepingItsQueue)
{
    struct Case
    {
        int version;
        const char* queueDdl;
        const char* queueInsert;
        bool keepsTasks;
    };
    const Case cases[] = {
        {1, "CREATE TABLE offline_task_queue (id TEXT PRIMARY KEY, json_data TEXT NOT NULL, status TEXT NOT NULL DEFAULT "
            "'pending', retry_count INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)",
         "INSERT INTO offline_task_queue (id, json_data, created_at) VALUES ('t1', '{\"id\":\"t1\"}', '2024-05-01T10:00:00')",
         false},
        {3, "CREATE TABLE offline_task_queue (id TEXT PRIMARY KEY, operation TEXT NOT NULL DEFAULT 'create', json_data "
            "TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', retry_count INTEGER NOT NULL DEFAULT 0, "
            "idempotency_key TEXT, created_at TEXT NOT NULL)",
         "INSERT INTO offline_task_queue (id, operation, json_data, idempotency_key, created_at) VALUES ('t1', "
         "'create', '{\"id\":\"t1\"}', 't1', '2024-05-01T10:00:00')",
         false},
        {4, "CREATE TABLE offline_task_queue (id TEXT PRIMARY KEY, operation TEXT NOT NULL DEFAULT 'create', json_data "
            "TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', retry_count INTEGER NOT NULL DEFAULT 0, "
            "idempotency_key TEXT, created_at TEXT NOT NULL)",
         "INSERT INTO offline_task_queue (id, operation, json_data, idempotency_key, created_at) VALUES ('t1', "
         "'create', '{\"id\":\"t1\"}', 't1', '2024-05-01T10:00:00')",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString path = cache.databasePath();
        {
            SqliteDb old;
            SqliteOpenCallbacks steps;
            steps.onCreate = [&c](SqliteConnection& s, int) {
                s.execute(QStringLiteral("CREATE TABLE tasks (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT "
                                         "NULL, json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))"));
                s.execute(QStringLiteral("CREATE TABLE task_parent_links (user_id TEXT NOT NULL, task_id TEXT NOT NULL, "
                                         "parent_task_id TEXT NOT NULL, PRIMARY KEY (user_id, task_id, parent_task_id))"));
                s.execute(QString::fromLatin1(c.queueDdl));
                const QString row = toJsonString(tasksCacheTask(QStringLiteral("cached"), 1714557600).toJson());
                s.execute(QStringLiteral("INSERT INTO tasks VALUES ('cached', 'alice', 'w1', ?, '2024-05-01T10:00:00Z')"),
                          {row});
                s.execute(QStringLiteral("INSERT INTO task_parent_links VALUES ('alice', 'cached', 'p1')"));
                s.execute(QString::fromLatin1(c.queueInsert));
            };
            test::waitForTask(old.open(path, c.version, steps));
            test::waitForTask(old.close());
        }
        TaskCacheHelper upgraded(kAlice, clock);
        SqliteDb& opened = *test::waitForTask(upgraded.database());
        EXPECT_EQ(test::waitForTask(opened.query(QStringLiteral("PRAGMA user_version"))).rows.first().at(0).asInt64(), 5);
        QStringList columns = tasksCacheColumns(opened, QStringLiteral("offline_task_queue"));
        columns.sort();
        EXPECT_EQ(columns, (QStringList{"created_at", "id", "idempotency_key", "json_data", "operation", "owner_user_id",
                                        "retry_count", "status"}));
        EXPECT_EQ(tasksCacheCount(opened, QStringLiteral("tasks")), c.keepsTasks ? 1 : 0);
        EXPECT_EQ(tasksCacheCount(opened, QStringLiteral("task_parent_links")), c.keepsTasks ? 1 : 0);
        const SqlRows queue = test::waitForTask(
            opened.query(QStringLiteral("SELECT id, operation, owner_user_id FROM offline_task_queue")));
        ASSERT_EQ(queue.size(), 1);
        EXPECT_EQ(queue.rows.first().at(0).asText(), QStringLiteral("t1"));
        EXPECT_EQ(queue.rows.first().at(1).asText(), QStringLiteral("create"));
        EXPECT_TRUE(queue.rows.first().at(2).isNull());
        // The upgraded file takes today's writes.
        test::waitForTask(upgraded.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"),
                                                        Json{{"title", "x"}}));
        EXPECT_EQ(test::waitForTask(upgraded.getPendingOfflineTasksFor()).size(), 1);
        test::waitForTask(upgraded.close());
        for (const QString& file : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            QFile::remove(file);
        ASSERT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(TaskCacheTest, TwoOfflineEditsOfOneTaskLeaveOneMergedUpdateRow)
{
    const QString id = QStringLiteral("t1");
    test::waitForTask(cache.queueOfflineMutation(id, QStringLiteral("update"),
                                                 Json{{"title", "first"}, {"priority", "high"}}, QStringLiteral("\"e1\"")));
    const TaskQueueRow first = pending(kAlice).value(0);
    test::waitForTask(cache.incrementOfflineRetry(first.id));
    clock.advanceMs(60'000);
    test::waitForTask(cache.queueOfflineMutation(id, QStringLiteral("update"),
                                                 Json{{"title", "second"}, {"status", "done"}}, QStringLiteral("\"e2\"")));

    const QList<TaskQueueRow> rows = pending(kAlice);
    ASSERT_EQ(rows.size(), 1);
    const TaskQueueRow& merged = rows.first();
    EXPECT_EQ(merged.id, QStringLiteral("update_alice_t1"));
    EXPECT_EQ(merged.operation, QStringLiteral("update"));
    EXPECT_EQ(merged.sendablePayload(), (Json{{"title", "second"}, {"priority", "high"}, {"id", "t1"}, {"status", "done"}}));
    EXPECT_EQ(merged.createdAt, first.createdAt);
    // Made against the first edit's copy of the task.
    EXPECT_EQ(merged.etag(), QStringLiteral("\"e1\""));
    EXPECT_EQ(merged.retryCount, 0);
    ASSERT_TRUE(merged.idempotencyKey);
    EXPECT_NE(merged.idempotencyKey, first.idempotencyKey);
    EXPECT_EQ(merged.idempotencyKey->size(), 36);
    EXPECT_EQ(merged.kind(), TaskQueueRowKind::offline);

    // Two edits queued at once still merge one after the other.
    auto a = cache.queueOfflineMutation(id, QStringLiteral("update"), Json{{"description", "a"}});
    auto b = cache.queueOfflineMutation(id, QStringLiteral("update"), Json{{"position", 2}});
    test::waitForTask(std::move(a));
    test::waitForTask(std::move(b));
    const Json both = pending(kAlice).value(0).sendablePayload();
    EXPECT_EQ(both.value("description", std::string()), "a");
    EXPECT_EQ(both.value("position", 0), 2);
    EXPECT_EQ(both.value("title", std::string()), "second");
}

TEST_F(TaskCacheTest, CreatesAndDeletesAreQueuedUnderTheirOwnRowsPerOwner)
{
    test::waitForTask(cache.queueOfflineTask(QStringLiteral("t1"), Json{{"title", "new"}, {"id", "ignored"}}));
    clock.advanceMs(1000);
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t2"), QStringLiteral("delete"), Json::object()));
    clock.advanceMs(1000);
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t2"), QStringLiteral("delete"), Json::object()));
    test::waitForTask(bobs.queueOfflineMutation(QStringLiteral("t3"), QStringLiteral("update"), Json{{"title", "b"}}));

    const QList<TaskQueueRow> rows = pending(kAlice);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).id, QStringLiteral("t1"));
    EXPECT_EQ(rows.at(0).operation, QStringLiteral("create"));
    EXPECT_EQ(rows.at(0).idempotencyKey, QStringLiteral("t1"));
    EXPECT_EQ(rows.at(0).payload, (Json{{"title", "new"}, {"id", "t1"}}));
    // A second delete replaced the first.
    EXPECT_EQ(rows.at(1).id, QStringLiteral("delete_alice_t2"));
    EXPECT_EQ(rows.at(1).payload, (Json{{"id", "t2"}}));
    EXPECT_EQ(pending(kBob).size(), 1);

    EXPECT_TRUE(test::waitForTask(cache.dequeueOfflineMutation(QStringLiteral("t2"))));
    EXPECT_FALSE(test::waitForTask(cache.dequeueOfflineMutation(QStringLiteral("t2"))));
    EXPECT_FALSE(test::waitForTask(bobs.dequeueOfflineMutation(QStringLiteral("t3"))));

    // A key given must match the row's.
    test::waitForTask(cache.incrementOfflineRetry(QStringLiteral("t1"), QStringLiteral("other")));
    test::waitForTask(cache.removeFromOfflineQueue(QStringLiteral("t1"), QStringLiteral("other")));
    EXPECT_EQ(pending(kAlice).value(0).retryCount, 0);
    test::waitForTask(cache.incrementOfflineRetry(QStringLiteral("t1"), QStringLiteral("t1")));
    EXPECT_EQ(pending(kAlice).value(0).retryCount, 1);
    test::waitForTask(cache.removeFromOfflineQueue(QStringLiteral("t1"), QStringLiteral("t1")));
    EXPECT_TRUE(pending(kAlice).isEmpty());

    EXPECT_THROW(test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("create"),
                                                              Json::object())),
                 std::invalid_argument);
}

TEST_F(TaskCacheTest, ReplacingOneScopeLeavesOtherScopesAndUsersUntouched)
{
    const QString w1 = QStringLiteral("w1");
    const QString w2 = QStringLiteral("w2");
    const QString personal = QString::fromLatin1(TaskCacheHelper::kPersonalScope);
    test::waitForTask(cache.replaceScope({tasksCacheTask("a1", 100), tasksCacheTask("a2", 200)}, w1));
    test::waitForTask(cache.replaceScope({tasksCacheTask("a3", 100)}, w2));
    test::waitForTask(cache.replaceScope({tasksCacheTask("p1", 100)}, personal));
    test::waitForTask(bobs.replaceScope({tasksCacheTask("a1", 100), tasksCacheTask("b1", 100)}, w1));

    test::waitForTask(cache.replaceScope({tasksCacheTask("a4", 300)}, w1));

    EXPECT_EQ(tasksCacheIds(test::waitForTask(cache.getTasks(w1))), QStringList{QStringLiteral("a4")});
    EXPECT_EQ(tasksCacheIds(test::waitForTask(cache.getTasks(w2))), QStringList{QStringLiteral("a3")});
    EXPECT_EQ(tasksCacheIds(test::waitForTask(cache.getTasks(personal))), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(tasksCacheIds(test::waitForTask(bobs.getTasks(w1))),
              (QStringList{QStringLiteral("a1"), QStringLiteral("b1")}));

    // One row per task and user: the scope written last owns it.
    test::waitForTask(cache.saveTasks({tasksCacheTask("a3", 100, QStringLiteral("moved"))}, w1));
    EXPECT_TRUE(test::waitForTask(cache.getTasks(w2)).isEmpty());
    const QList<Task> w1Tasks = test::waitForTask(cache.getTasks(w1));
    ASSERT_EQ(w1Tasks.size(), 2);
    EXPECT_EQ(w1Tasks.last()->title, QStringLiteral("moved"));
}

// Up to the inline limit on the calling thread, above it on the pool (a long list in several
// parts side by side): the same tasks either way, newest first.
TEST_F(TaskCacheTest, CachedTasksReadBackNewestFirstAtAnyLength)
{
    for (const int count : {TaskCacheHelper::kInlineDecodeLimit, TaskCacheHelper::kInlineDecodeLimit + 1, 1201}) {
        SCOPED_TRACE(count);
        QList<Task> tasks;
        for (int i = 0; i < count; ++i)
            tasks << tasksCacheTask(QStringLiteral("t%1").arg(i), 1714557600 + i * 11 % count, QStringLiteral("n%1").arg(i));
        tasks.last().edit().questDocument = QStringLiteral("# body\nwith ünïcode");
        const QString scope = QStringLiteral("w%1").arg(count);
        test::waitForTask(cache.replaceScope(tasks, scope));
        const QList<Task> read = test::waitForTask(cache.getTasks(scope));
        ASSERT_EQ(read.size(), count);
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < read.size(); ++i)
            at.insert(read.at(i)->id, i);
        for (const Task& task : tasks) {
            ASSERT_TRUE(at.contains(task->id));
            EXPECT_EQ(read.at(at.value(task->id)), task);
        }
        for (int i = 1; i < read.size(); ++i)
            EXPECT_GE(read.at(i - 1)->updatedAt.micros(), read.at(i)->updatedAt.micros());
    }
}

TEST_F(TaskCacheTest, ACachedRowThatDoesNotDecodeFailsTheReadAndAQueuedOneReadsAsNull)
{
    const QString scope = QStringLiteral("w1");
    QList<Task> tasks;
    for (int i = 0; i < 30; ++i)
        tasks << tasksCacheTask(QStringLiteral("t%1").arg(i), 100 + i);
    test::waitForTask(cache.replaceScope(tasks, scope));
    CacheRow bad;
    bad.insert(QStringLiteral("id"), QStringLiteral("bad"));
    bad.insert(QStringLiteral("user_id"), kAlice);
    bad.insert(QStringLiteral("scope"), scope);
    bad.insert(QStringLiteral("json_data"), QStringLiteral("{\"id\": 5}"));
    bad.insert(QStringLiteral("updated_at"), QStringLiteral("x"));
    test::waitForTask(cache.saveItems(QStringLiteral("tasks"), {bad}));
    // On the pool (31 rows) and inline (a scope of one row).
    EXPECT_THROW(test::waitForTask(cache.getTasks(scope)), TaskFormatError);
    bad[QStringLiteral("scope")] = QStringLiteral("w2");
    bad[QStringLiteral("json_data")] = QStringLiteral("not json");
    test::waitForTask(cache.saveItems(QStringLiteral("tasks"), {bad}));
    EXPECT_THROW(test::waitForTask(cache.getTasks(QStringLiteral("w2"))), std::runtime_error);

    test::waitForTask(db().execute(QStringLiteral("INSERT INTO offline_task_queue (id, json_data, created_at, "
                                                  "owner_user_id) VALUES ('q', '[1]', 'x', 'alice')")));
    // A queued write that no longer reads comes back as null: the replay counts its attempt.
    const QList<TaskQueueRow> queued = pending(kAlice);
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].id, QStringLiteral("q"));
    EXPECT_TRUE(queued[0].payload.is_null());
}

TEST_F(TaskCacheTest, ParentLinksAreReplacedPerUserAndGoWithADeletedTask)
{
    test::waitForTask(cache.saveParentLinks({{QStringLiteral("c1"), {QStringLiteral("p2"), QStringLiteral("p1")}},
                                             {QStringLiteral("c2"), {QStringLiteral("c1")}}}));
    test::waitForTask(bobs.saveParentLinks({{QStringLiteral("c1"), {QStringLiteral("p1")}}}));
    const QMap<QString, QStringList> alice = test::waitForTask(cache.getParentLinks());
    EXPECT_EQ(alice.value(QStringLiteral("c1")), (QStringList{QStringLiteral("p2"), QStringLiteral("p1")}));
    EXPECT_EQ(alice.value(QStringLiteral("c2")), QStringList{QStringLiteral("c1")});

    test::waitForTask(cache.replaceScope({tasksCacheTask("c1", 1), tasksCacheTask("c2", 1)}, QStringLiteral("w")));
    test::waitForTask(bobs.replaceScope({tasksCacheTask("c1", 1)}, QStringLiteral("w")));
    test::waitForTask(cache.deleteTasks({QStringLiteral("c1")}));
    // Alice's c1 goes as a child and as a parent; Bob's rows stay.
    EXPECT_TRUE(test::waitForTask(cache.getParentLinks()).isEmpty());
    EXPECT_EQ(tasksCacheIds(test::waitForTask(cache.getTasks(QStringLiteral("w")))), QStringList{QStringLiteral("c2")});
    EXPECT_EQ(test::waitForTask(bobs.getParentLinks()).size(), 1);
    EXPECT_EQ(test::waitForTask(bobs.getTasks(QStringLiteral("w"))).size(), 1);

    test::waitForTask(bobs.saveParentLinks({}));
    EXPECT_TRUE(test::waitForTask(bobs.getParentLinks()).isEmpty());
}

TEST_F(TaskCacheTest, DeletingNoTasksDoesNotEvenOpenTheFile)
{
    test::waitForTask(cache.deleteTasks({}));
    EXPECT_FALSE(QFileInfo::exists(cache.databasePath()));
}

TEST_F(TaskCacheTest, ClearingTheCacheKeepsEveryQueuedWrite)
{
    test::waitForTask(cache.replaceScope({tasksCacheTask("t1", 1)}, QStringLiteral("w")));
    test::waitForTask(bobs.replaceScope({tasksCacheTask("t1", 1)}, QStringLiteral("w")));
    test::waitForTask(cache.saveParentLinks({{QStringLiteral("t1"), {QStringLiteral("p")}}}));
    test::waitForTask(cache.queueOfflineTask(QStringLiteral("t9"), Json::object()));
    test::waitForTask(cache.saveUnsavedText(QStringLiteral("t1"), Json{{"description", "draft"}}));

    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        test::waitForTask(whole ? cache.clearAll() : cache.clearSyncedCache());
        EXPECT_EQ(tasksCacheCount(db(), QStringLiteral("tasks")), 0);
        EXPECT_EQ(tasksCacheCount(db(), QStringLiteral("task_parent_links")), 0);
        EXPECT_EQ(pending(kAlice).size(), 1);
        EXPECT_TRUE(test::waitForTask(cache.unsavedText(QStringLiteral("t1"))));
    }
}

// The app killed while a write was out: the journaled row waits beside, never merged with, the
// offline rows; the run that wrote it does not hand it to a drain, the next run does, with the
// send's key and ETag.
TEST_F(TaskCacheTest, AJournaledOnlineWriteIsReplayedOnlyByALaterRun)
{
    const QString id = QStringLiteral("t1");
    TaskJournaledWrite write;
    write.operation = QStringLiteral("update");
    write.taskId = id;
    write.payload = Json{{"title", "online"}};
    write.idempotencyKey = QStringLiteral("key-1");
    write.etag = QStringLiteral("\"e7\"");
    const QString rowId = test::waitForTask(cache.journalWrite(write));
    EXPECT_EQ(rowId, TaskCacheHelper::journalRowId(QStringLiteral("update"), kAlice, id, QStringLiteral("key-1")));
    clock.advanceMs(1000);
    test::waitForTask(cache.queueOfflineMutation(id, QStringLiteral("update"), Json{{"status", "done"}}));

    // Its send is under way here: only the offline row is to send.
    QList<TaskQueueRow> here = pending(kAlice);
    ASSERT_EQ(here.size(), 1);
    EXPECT_EQ(here.first().id, QStringLiteral("update_alice_t1"));
    EXPECT_EQ(here.first().sendablePayload(), (Json{{"status", "done"}, {"id", "t1"}}));

    TaskCacheHelper nextRun(kAlice, clock);
    const QList<TaskQueueRow> later = test::waitForTask(nextRun.getPendingOfflineTasksFor());
    ASSERT_EQ(later.size(), 2);
    const TaskQueueRow& journaled = later.first();
    EXPECT_EQ(journaled.id, rowId);
    EXPECT_TRUE(journaled.isJournal());
    EXPECT_EQ(journaled.taskId(), id);
    EXPECT_EQ(journaled.operation, QStringLiteral("update"));
    EXPECT_EQ(journaled.idempotencyKey, QStringLiteral("key-1"));
    EXPECT_EQ(journaled.etag(), QStringLiteral("\"e7\""));
    EXPECT_EQ(journaled.sendablePayload(), (Json{{"title", "online"}, {"id", "t1"}}));
    EXPECT_FALSE(journaled.sendablePayload().contains(kQueuedEtagKey));

    // Settled: the row goes, once.
    EXPECT_TRUE(test::waitForTask(cache.removeJournaledWrite(rowId)));
    EXPECT_FALSE(test::waitForTask(cache.removeJournaledWrite(rowId)));
    EXPECT_EQ(test::waitForTask(nextRun.getPendingOfflineTasksFor()).size(), 1);
    test::waitForTask(nextRun.close());

    write.idempotencyKey.clear();
    EXPECT_THROW(test::waitForTask(cache.journalWrite(write)), std::invalid_argument);
}

TEST_F(TaskCacheTest, AReleasedJournalRowIsSentByThisRunAndLaterRowsFollowTheVersionItLeft)
{
    TaskJournaledWrite write;
    write.taskId = QStringLiteral("t1");
    write.payload = Json{{"title", "no answer"}};
    write.idempotencyKey = QStringLiteral("key-1");
    write.etag = QStringLiteral("\"e7\"");
    const QString rowId = test::waitForTask(cache.journalWrite(write));
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"),
                                                 Json{{"status", "done"}}, QStringLiteral("\"e7\"")));
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t2"), QStringLiteral("update"),
                                                 Json{{"status", "done"}}, QStringLiteral("\"e7\"")));
    test::waitForTask(bobs.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"),
                                                 Json{{"status", "done"}}, QStringLiteral("\"e7\"")));
    ASSERT_EQ(pending(kAlice).size(), 2) << "its send is under way";

    // The send got no answer: the row is the queue's now, with its key.
    cache.releaseJournaledWrite(rowId);
    const QList<TaskQueueRow> rows = pending(kAlice);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.first().id, rowId);
    EXPECT_EQ(rows.first().idempotencyKey, QStringLiteral("key-1"));

    // It landed as version e8: only the owner's later rows of that task made against e7 follow.
    EXPECT_EQ(test::waitForTask(cache.rebaseQueuedEtags(QStringLiteral("t1"), QStringLiteral("\"e7\""),
                                                        QStringLiteral("\"e8\""))),
              2);
    test::waitForTask(cache.removeFromOfflineQueue(rowId, QStringLiteral("key-1")));
    QStringList etags;
    for (const TaskQueueRow& row : pending(kAlice))
        etags.append(row.taskId() + QLatin1Char('=') + row.etag().value_or(QString()));
    EXPECT_EQ(etags, (QStringList{QStringLiteral("t1=\"e8\""), QStringLiteral("t2=\"e7\"")}));
    EXPECT_EQ(pending(kBob).value(0).etag(), QStringLiteral("\"e7\""));
    EXPECT_EQ(pending(kAlice).value(0).sendablePayload(), (Json{{"status", "done"}, {"id", "t1"}}));
}

TEST_F(TaskCacheTest, AnEditWithoutAnEtagKeepsTheFirstCopysStampUntilAnEarlierRowLands)
{
    const auto madeFrom = [](const char* stamp) {
        return Json{{"title", "offline"}, {kQueuedMadeFromKey, stamp}};
    };
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"),
                                                 madeFrom("2024-05-01T10:00:00.000001Z"), std::nullopt));
    // A later edit's copy holds the first one's change: its stamp is not the server's.
    Json later = madeFrom("2024-05-01T11:00:00Z");
    later["status"] = "done";
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"), later, std::nullopt));
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t2"), QStringLiteral("update"),
                                                 Json{{"title", "t2"}}, std::nullopt));
    QList<TaskQueueRow> rows = pending(kAlice);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].madeFrom(), QStringLiteral("2024-05-01T10:00:00.000001Z"));
    EXPECT_EQ(rows[0].etag(), std::nullopt);
    EXPECT_EQ(rows[0].sendablePayload(), (Json{{"title", "offline"}, {"id", "t1"}, {"status", "done"}}));
    EXPECT_EQ(rows[1].madeFrom(), std::nullopt);

    // An earlier write of t1 landed as e8: the rows made on that copy follow it; t2 has no stamp.
    EXPECT_EQ(test::waitForTask(cache.rebaseQueuedEtags(QStringLiteral("t1"), std::nullopt, QStringLiteral("\"e8\""))), 1);
    EXPECT_EQ(test::waitForTask(cache.rebaseQueuedEtags(QStringLiteral("t2"), std::nullopt, QStringLiteral("\"e8\""))), 0);
    rows = pending(kAlice);
    EXPECT_EQ(rows[0].etag(), QStringLiteral("\"e8\""));
    EXPECT_EQ(rows[1].etag(), std::nullopt);
}

// An edit typed while an earlier row's landing rebases the queue: the rebase must not write back
// the row as it read it, or the queue sends the text before the last one under the new edit's key.
TEST_F(TaskCacheTest, AnEditMergedWhileTheQueueIsRebasedKeepsTheLastTextTyped)
{
    const QString t1 = QStringLiteral("t1");
    test::waitForTask(cache.queueOfflineMutation(t1, QStringLiteral("update"), Json{{"title", "Billing rework for May"}},
                                                 QStringLiteral("\"e7\"")));
    // Both under way at once, as a landing's rebase and a keystroke's save are.
    QCoro::Task<int> rebasing = cache.rebaseQueuedEtags(t1, QStringLiteral("\"e7\""), QStringLiteral("\"e8\""));
    QCoro::Task<void> merging = cache.queueOfflineMutation(t1, QStringLiteral("update"), Json{{"title", "Billing rework"}},
                                                           QStringLiteral("\"e7\""));
    test::waitForTask(std::move(merging));
    EXPECT_EQ(test::waitForTask(std::move(rebasing)), 1);

    const QList<TaskQueueRow> rows = pending(kAlice);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].sendablePayload(), (Json{{"title", "Billing rework"}, {"id", "t1"}}));
    EXPECT_EQ(rows[0].etag(), QStringLiteral("\"e8\"")) << "the merged edit follows the version that landed";
}

TEST_F(TaskCacheTest, UnsavedTextIsOneRowPerTaskAndNeverSent)
{
    const QString id = QStringLiteral("t1");
    EXPECT_FALSE(test::waitForTask(cache.unsavedText(id)));
    test::waitForTask(cache.saveUnsavedText(id, Json{{"description", "d1"}}));
    test::waitForTask(cache.saveUnsavedText(id, Json{{"description", "d2"}, {"title", "t"}}));
    test::waitForTask(bobs.saveUnsavedText(id, Json{{"description", "bob's"}}));

    EXPECT_EQ(test::waitForTask(cache.unsavedText(id)), (Json{{"description", "d2"}, {"title", "t"}}));
    EXPECT_EQ(test::waitForTask(bobs.unsavedText(id)), (Json{{"description", "bob's"}}));
    EXPECT_EQ(tasksCacheCount(db(), QStringLiteral("offline_task_queue")), 2);
    TaskCacheHelper nextRun(kAlice, clock);
    EXPECT_TRUE(test::waitForTask(nextRun.getPendingOfflineTasksFor()).isEmpty());
    test::waitForTask(nextRun.close());

    test::waitForTask(cache.clearUnsavedText(id));
    EXPECT_FALSE(test::waitForTask(cache.unsavedText(id)));
    EXPECT_TRUE(test::waitForTask(bobs.unsavedText(id)));
}

TEST_F(TaskCacheTest, UnsavedTextLeftByAnEarlierRunBecomesAJournaledUpdateOfItsOwnerOnly)
{
    test::waitForTask(cache.saveUnsavedText(QStringLiteral("t1"), Json{{"title", "typed"}}));
    test::waitForTask(cache.saveUnsavedText(QStringLiteral("t2"), Json{{"description", "still open"}}));
    test::waitForTask(bobs.saveUnsavedText(QStringLiteral("t1"), Json{{"title", "bob's"}}));

    const QStringList promoted =
        test::waitForTask(cache.promoteUnsavedTexts(QSet<QString>{QStringLiteral("t2")}));
    EXPECT_EQ(promoted, QStringList{QStringLiteral("t1")}) << "t2 is still edited in this run";

    const QList<TaskQueueRow> rows = pending(kAlice);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().isJournal());
    EXPECT_EQ(rows.first().operation, QStringLiteral("update"));
    EXPECT_EQ(rows.first().taskId(), QStringLiteral("t1"));
    EXPECT_EQ(rows.first().payload.value("title", std::string()), "typed");
    EXPECT_TRUE(rows.first().idempotencyKey.has_value());
    EXPECT_FALSE(test::waitForTask(cache.unsavedText(QStringLiteral("t1"))));
    EXPECT_TRUE(test::waitForTask(cache.unsavedText(QStringLiteral("t2"))));
    EXPECT_TRUE(test::waitForTask(bobs.unsavedText(QStringLiteral("t1")))) << "another account's text stays";
    EXPECT_TRUE(test::waitForTask(cache.promoteUnsavedTexts({})).contains(QStringLiteral("t2")));
}

TEST(TaskQueuePayload, TheQueuedEtagRidesInThePayloadAndIsStrippedForSending)
{
    Json payload = withQueuedEtag(Json{{"title", "x"}}, QStringLiteral("\"e1\""));
    EXPECT_EQ(payload.value(kQueuedEtagKey, std::string()), "\"e1\"");
    EXPECT_EQ(withQueuedEtag(Json{{"title", "x"}}, std::nullopt), (Json{{"title", "x"}}));
    EXPECT_EQ(stripQueuedEtag(payload), QStringLiteral("\"e1\""));
    EXPECT_EQ(payload, (Json{{"title", "x"}}));
    EXPECT_EQ(stripQueuedEtag(payload), std::nullopt);
    Json notText{{kQueuedEtagKey, 5}};
    EXPECT_EQ(stripQueuedEtag(notText), std::nullopt);
    EXPECT_TRUE(notText.empty());
}

namespace {

QCoro::Task<int> taskCacheRemoved(QCoro::Task<bool> work)
{
    const bool removed = co_await std::move(work);
    co_return removed ? 1 : 0;
}

QCoro::Task<int> taskCacheRowCount(QCoro::Task<QList<TaskQueueRow>> work)
{
    const QList<TaskQueueRow> rows = co_await std::move(work);
    co_return int(rows.size());
}

} // namespace

// The helper ends with its session while its call waits on the database: the call ends with what
// the database did and reads nothing of the helper (under ASan: nothing freed).
TEST_F(TaskCacheTest, ACallAnsweredAfterItsHelperIsGoneEndsWithoutIt)
{
    TaskJournaledWrite write;
    write.taskId = QStringLiteral("t1");
    write.payload = Json{{"title", "online"}};
    write.idempotencyKey = QStringLiteral("key-1");
    const QString rowId = TaskCacheHelper::journalRowId(write.operation, kAlice, write.taskId, write.idempotencyKey);
    QList<Task> longList;
    for (int i = 0; i < TaskCacheHelper::kInlineDecodeLimit * 10; ++i)
        longList.append(tasksCacheTask(QStringLiteral("long-%1").arg(i), 1714557600 + i));
    const struct
    {
        const char* name;
        bool warm; // the file open, with the journal row and an offline edit in it
        std::function<QCoro::Task<int>(TaskCacheHelper&)> start;
        int answer;
    } cases[] = {
        // The open lands for a helper that is gone: the write fails.
        {"a journal write", false, [&](TaskCacheHelper& h) { return test::endedInThrow(h.journalWrite(write)); }, 1},
        {"removing a journal row", true, [&](TaskCacheHelper& h) { return taskCacheRemoved(h.removeJournaledWrite(rowId)); }, 1},
        // Which rows a live send owns went with the helper: nothing is handed out.
        {"the pending rows", true, [](TaskCacheHelper& h) { return taskCacheRowCount(h.getPendingOfflineTasksFor()); }, 0},
        // A long list is encoded on the pool; the account is gone when it comes back: nothing is written.
        {"replacing a long scope", false,
         [&](TaskCacheHelper& h) { return test::endedInThrow(h.replaceScope(longList, QStringLiteral("all"))); }, 0},
        {"saving a long list", false,
         [&](TaskCacheHelper& h) { return test::endedInThrow(h.saveTasks(longList, QStringLiteral("all"))); }, 0},
    };
    for (const auto& c : cases) {
        auto helper = std::make_unique<TaskCacheHelper>(kAlice, clock);
        if (c.warm) {
            test::waitForTask(helper->journalWrite(write));
            test::waitForTask(helper->queueOfflineMutation(QStringLiteral("t2"), QStringLiteral("update"),
                                                           Json{{"status", "done"}}));
        }
        auto work = c.start(*helper);
        helper.reset();
        EXPECT_EQ(test::waitForTask(std::move(work)), c.answer) << c.name;
    }
}

} // namespace tolvik
