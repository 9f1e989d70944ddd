#include "database/cache/app_cache_database.h"
#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "models/agents/agent_task.h"
#include "models/contacts/contact_request.h"
#include "models/contacts/player_profile.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

QStringList appCacheSchemaNames(SqliteDb& db, const char* type)
{
    const SqlRows rows = test::waitForTask(db.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
        {QString::fromLatin1(type)}));
    QStringList names;
    for (const SqlRow& row : rows.rows)
        names << *row.at(0).asText();
    return names;
}

qint64 appCacheUserVersion(SqliteDb& db)
{
    return test::waitForTask(db.query(QStringLiteral("PRAGMA user_version"))).rows.first().at(0).asInt64().value_or(-1);
}

AgentTask agentTask(const char* id, const char* prompt)
{
    return AgentTask::fromJson(
        Json{{"id", id}, {"user_id", "u-1"}, {"prompt", prompt}, {"created_at", "2026-01-02T03:04:05Z"}});
}

ContactRequest contactRequest(const char* id, const char* status)
{
    return ContactRequest::fromJson(Json{{"id", id},
                                         {"from_user_id", "u-from"},
                                         {"to_user_id", "u-to"},
                                         {"status", status},
                                         {"created_at", "2024-05-01T10:00:00Z"},
                                         {"updated_at", "2024-05-01T10:00:00Z"}});
}

} // namespace

class AppCacheDatabaseTest : public test::CacheFolderTest
{
protected:
    // Writes a file at `version` with the given DDL, as an older release left it.
    void writeOldFile(int version, const QString& ddl)
    {
        SqliteDb db;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [ddl](SqliteConnection& c, int) { c.executeScript(ddl); };
        test::waitForTask(db.open(appDatabaseFile(QStringLiteral("brisko_cache.db")), version, callbacks));
        test::waitForTask(db.close());
    }

    test::FakeClock clock;
    AppCacheDatabase cache;
};

TEST_F(AppCacheDatabaseTest, AFreshFolderGetsTheWholeSchemaAtVersion6)
{
    SqliteDb* db = test::waitForTask(cache.database());
    EXPECT_EQ(cache.databasePath(), databasesFolder() + QStringLiteral("/brisko_cache.db"));
    EXPECT_EQ(appCacheUserVersion(*db), 6);
    QStringList expected = AppCacheDatabase::allTables();
    EXPECT_EQ(expected.size(), 17);
    expected.sort();
    EXPECT_EQ(appCacheSchemaNames(*db, "table"), expected);
    EXPECT_EQ(appCacheSchemaNames(*db, "index"), QStringList{QStringLiteral("idx_commendations_target")});

    // Keys as declared: the status row defaults to not syncing, cursors key on two columns.
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO sync_status (domain) VALUES ('chat')")));
    EXPECT_EQ(test::waitForTask(db->query(QStringLiteral("SELECT is_syncing FROM sync_status"))).rows.first().at(0).asInt64(), 0);
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO sync_cursors VALUES ('chat', 'a', NULL, 1)")));
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO sync_cursors VALUES ('chat', 'b', NULL, 1)")));
    EXPECT_ANY_THROW(test::waitForTask(db->execute(QStringLiteral("INSERT INTO sync_cursors VALUES ('chat', 'a', NULL, 2)"))));
}

TEST_F(AppCacheDatabaseTest, AVersion2FileLosesRetiredTablesGainsSyncTablesAndEndsAt6)
{
    writeOldFile(2, QStringLiteral(
                        "CREATE TABLE cached_tasks (id TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER NOT NULL);"
                        "INSERT INTO cached_tasks VALUES ('t1', '{}', 1);"
                        "CREATE TABLE cached_bot_messages (id TEXT PRIMARY KEY, room_id TEXT);"
                        "CREATE INDEX idx_bot_messages_room ON cached_bot_messages(room_id);"
                        "CREATE TABLE cached_dashboard_feed (id TEXT PRIMARY KEY);"
                        "CREATE TABLE cached_calendar (id TEXT PRIMARY KEY)"));
    SqliteDb* db = test::waitForTask(cache.database());
    EXPECT_EQ(appCacheUserVersion(*db), 6);
    EXPECT_EQ(appCacheSchemaNames(*db, "table"),
              (QStringList{QStringLiteral("cached_tasks"), QStringLiteral("sync_cursors"), QStringLiteral("sync_status")}));
    EXPECT_TRUE(appCacheSchemaNames(*db, "index").isEmpty());
    EXPECT_EQ(test::waitForTask(db->query(QStringLiteral("SELECT id FROM cached_tasks"))).size(), 1);
}

TEST_F(AppCacheDatabaseTest, AVersion5FileOnlyLosesDashboardAndCalendar)
{
    writeOldFile(5, QStringLiteral("CREATE TABLE sync_status (domain TEXT PRIMARY KEY, last_attempt_at INTEGER, "
                                   "last_success_at INTEGER, last_error TEXT, is_syncing INTEGER NOT NULL DEFAULT 0);"
                                   "CREATE TABLE cached_dashboard_feed (id TEXT PRIMARY KEY);"
                                   "CREATE TABLE cached_calendar (id TEXT PRIMARY KEY);"
                                   "CREATE TABLE cached_teams (id TEXT PRIMARY KEY)"));
    SqliteDb* db = test::waitForTask(cache.database());
    EXPECT_EQ(appCacheUserVersion(*db), 6);
    EXPECT_EQ(appCacheSchemaNames(*db, "table"), (QStringList{QStringLiteral("cached_teams"), QStringLiteral("sync_status")}));
}

TEST_F(AppCacheDatabaseTest, AFileFromANewerVersionOpensUnchangedAndIsStoredAs6)
{
    writeOldFile(7, QStringLiteral("CREATE TABLE future_table (id TEXT)"));
    SqliteDb* db = test::waitForTask(cache.database());
    EXPECT_EQ(appCacheUserVersion(*db), 6);
    EXPECT_EQ(appCacheSchemaNames(*db, "table"), QStringList{QStringLiteral("future_table")});
}

TEST_F(AppCacheDatabaseTest, ThePlayerProfileIsOneRowNamedMe)
{
    EXPECT_FALSE(test::waitForTask(cache.getPlayerProfile()).has_value());
    test::waitForTask(cache.savePlayerProfile(PlayerProfile::fromRpcResponse(Json{{"user_id", "u1"}, {"display_name", "Ann"}})));
    clock.advanceMs(5000);
    test::waitForTask(cache.savePlayerProfile(PlayerProfile::fromRpcResponse(Json{{"user_id", "u1"}, {"display_name", "Bo"}})));

    SqliteDb* db = test::waitForTask(cache.database());
    const SqlRows rows = test::waitForTask(db->query(QStringLiteral("SELECT user_id, cached_at FROM cached_player_profiles")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows.first().at(0).asText(), QStringLiteral("me"));
    EXPECT_EQ(rows.rows.first().at(1).asInt64(), clock.now().millis());
    const auto profile = test::waitForTask(cache.getPlayerProfile());
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->toJson(), (Json{{"user_id", "u1"}, {"display_name", "Bo"}}));
}

TEST_F(AppCacheDatabaseTest, ListsReplaceTheTableAndARepeatedIdKeepsTheLast)
{
    test::waitForTask(cache.saveContactRequests({contactRequest("r1", "pending"), contactRequest("r2", "pending")}));
    test::waitForTask(cache.saveContactRequests({contactRequest("r3", "pending"), contactRequest("r3", "accepted")}));
    const QList<ContactRequest> requests = test::waitForTask(cache.getContactRequests());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().toJson(), contactRequest("r3", "accepted").toJson());
    EXPECT_EQ(requests.first().status(), QStringLiteral("accepted"));
    test::waitForTask(cache.saveContactRequests({}));
    EXPECT_TRUE(test::waitForTask(cache.getContactRequests()).isEmpty());

    // A repeated agent task id replaces instead of failing the batch and freezing the cache.
    test::waitForTask(cache.saveAgentTasks({agentTask("a1", "old")}));
    test::waitForTask(cache.saveAgentTasks({agentTask("a2", "first"), agentTask("a2", "second"), agentTask("a3", "x")}));
    const QList<AgentTask> tasks = test::waitForTask(cache.getAgentTasks());
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks.at(0).toJson(), agentTask("a2", "second").toJson());
    EXPECT_EQ(tasks.at(0).prompt(), QStringLiteral("second"));
    EXPECT_EQ(tasks.at(1).id(), QStringLiteral("a3"));
}

TEST_F(AppCacheDatabaseTest, ARowThatIsNotAJsonObjectFailsTheRead)
{
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO cached_agent_tasks VALUES ('a1', '[1,2]', 1)")));
    EXPECT_ANY_THROW(test::waitForTask(cache.getAgentTasks()));
}

TEST_F(AppCacheDatabaseTest, ClearAllEmptiesEveryTable)
{
    test::waitForTask(cache.saveAgentTasks({agentTask("a1", "x")}));
    test::waitForTask(cache.saveContactRequests({contactRequest("r1", "pending")}));
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO sync_status (domain) VALUES ('chat')")));
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO sync_meta VALUES ('f', 'k', 'v')")));

    test::waitForTask(cache.clearAll());
    for (const QString& table : AppCacheDatabase::allTables()) {
        SCOPED_TRACE(table.toStdString());
        // Table names from the schema's own fixed list.
        EXPECT_TRUE(test::waitForTask(db->query(QStringLiteral("SELECT 1 FROM ") + table)).isEmpty());
    }
}

} // namespace tolvik
