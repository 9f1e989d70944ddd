#include "database/cache_test_support.h"
#include "database/community/community_cache_helper.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <SQLiteCpp/Database.h>

#include <QDir>

#include <memory>

namespace tolvik {

namespace {

PulseEntry communityCacheEntry(const char* id, const char* title = "T")
{
    return *PulseEntry::fromJson(
        Json{{"post", {{"id", id}, {"user_id", "u"}, {"title", title}, {"created_at", "2026-01-01T00:00:00Z"}}}});
}

PulseEntry communityCacheUpdate(const char* id)
{
    return *PulseEntry::fromJson(Json{{"id", id},
                                      {"kind", "market"},
                                      {"at", "2026-01-02T00:00:00Z"},
                                      {"update", {{"message_id", "m"}, {"room_id", "r"}}}});
}

QStringList communityCacheIds(const QList<PulseEntry>& entries)
{
    QStringList ids;
    for (const PulseEntry& entry : entries)
        ids << entry.id;
    return ids;
}

} // namespace

class CommunityCacheTest : public test::CacheFolderTest
{
protected:
    CommunityCacheHelper cache{QStringLiteral("ana")};
};

TEST_F(CommunityCacheTest, APageIsKeptPerBoundUserAndFeedInItsOrder)
{
    // Two accounts on this computer share the file; each cache reads and writes its own user's rows.
    CommunityCacheHelper bo{QStringLiteral("bo")};
    const QList<PulseEntry> page{communityCacheEntry("p1"), communityCacheUpdate("u1"), communityCacheEntry("p2")};
    test::waitForTask(cache.saveEntries(page, QStringLiteral("vandry")));
    test::waitForTask(bo.saveEntries({communityCacheEntry("b1")}, QStringLiteral("vandry")));
    test::waitForTask(cache.saveEntries({communityCacheEntry("w1")}, QStringLiteral("acme")));

    EXPECT_EQ(test::waitForTask(cache.getEntries(QStringLiteral("vandry"))), page);
    EXPECT_EQ(communityCacheIds(test::waitForTask(bo.getEntries(QStringLiteral("vandry")))),
              (QStringList{QStringLiteral("b1")}));
    EXPECT_TRUE(test::waitForTask(bo.getEntries(QStringLiteral("acme"))).isEmpty());

    // A later save replaces only its own page; an empty one removes it.
    test::waitForTask(cache.saveEntries({communityCacheEntry("p3")}, QStringLiteral("vandry")));
    EXPECT_EQ(communityCacheIds(test::waitForTask(cache.getEntries(QStringLiteral("vandry")))),
              (QStringList{QStringLiteral("p3")}));
    test::waitForTask(cache.saveEntries({}, QStringLiteral("vandry")));
    EXPECT_TRUE(test::waitForTask(cache.getEntries(QStringLiteral("vandry"))).isEmpty());
    EXPECT_EQ(test::waitForTask(bo.getEntries(QStringLiteral("vandry"))).size(), 1);
    EXPECT_EQ(test::waitForTask(cache.getEntries(QStringLiteral("acme"))).size(), 1);
}

TEST_F(CommunityCacheTest, AnEndedSessionsCacheNeitherReadsNorWrites)
{
    AliveToken open;
    CommunityCacheHelper bound{CacheBinding(QStringLiteral("ana"), open.guard())};
    test::waitForTask(bound.saveEntries({communityCacheEntry("p1")}, QStringLiteral("vandry")));
    open.invalidate();
    EXPECT_THROW(test::waitForTask(bound.getEntries(QStringLiteral("vandry"))), CacheSessionEnded);
    EXPECT_THROW(test::waitForTask(bound.saveEntries({communityCacheEntry("p2")}, QStringLiteral("vandry"))),
                 CacheSessionEnded);
    EXPECT_EQ(communityCacheIds(test::waitForTask(cache.getEntries(QStringLiteral("vandry")))),
              (QStringList{QStringLiteral("p1")}));
}

TEST_F(CommunityCacheTest, ARepeatedIdKeepsTheLaterEntryAtTheLaterPlace)
{
    test::waitForTask(cache.saveEntries({communityCacheEntry("a", "first"), communityCacheEntry("b"),
                                         communityCacheEntry("a", "second")},
                                        QStringLiteral("vandry")));
    const QList<PulseEntry> read = test::waitForTask(cache.getEntries(QStringLiteral("vandry")));
    ASSERT_EQ(communityCacheIds(read), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(read.last().post->title, QStringLiteral("second"));
}

TEST_F(CommunityCacheTest, ADamagedRowIsSkippedAndTheRestRead)
{
    test::waitForTask(cache.saveEntries({communityCacheEntry("p1"), communityCacheEntry("p2")},
                                        QStringLiteral("vandry")));
    SqliteDb* db = test::waitForTask(cache.database());
    const QList<std::pair<QString, QString>> damaged{{QStringLiteral("x1"), QStringLiteral("[1, 2]")},
                                                    {QStringLiteral("x2"), QStringLiteral("not json")},
                                                    {QStringLiteral("x3"), QStringLiteral("{\"post\": {\"id\": 5}}")}};
    qint64 position = 5;
    for (const auto& [id, json] : damaged) {
        test::waitForTask(db->execute(QStringLiteral("INSERT INTO entries (user_id, feed, id, position, json_data) "
                                                     "VALUES ('ana', 'vandry', ?, ?, ?)"),
                                      {id, position++, json}));
    }
    EXPECT_EQ(communityCacheIds(test::waitForTask(cache.getEntries(QStringLiteral("vandry")))),
              (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
}

TEST_F(CommunityCacheTest, AVersion3FileLosesItsPostsTable)
{
    QDir().mkpath(databasesFolder());
    {
        SQLite::Database old(cache.databasePath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("CREATE TABLE posts (id TEXT PRIMARY KEY, json_data TEXT NOT NULL)");
        old.exec("INSERT INTO posts VALUES ('p', '{}')");
        old.exec("PRAGMA user_version = 3");
    }
    EXPECT_TRUE(test::waitForTask(cache.getEntries(QStringLiteral("vandry"))).isEmpty());
    SqliteDb* db = test::waitForTask(cache.database());
    const SqlRows tables = test::waitForTask(db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")));
    ASSERT_EQ(tables.rows.size(), 1);
    EXPECT_EQ(tables.rows.first().at(0).asText(), QStringLiteral("entries"));
    test::waitForTask(cache.saveEntries({communityCacheEntry("p1")}, QStringLiteral("vandry")));
    EXPECT_EQ(test::waitForTask(cache.getEntries(QStringLiteral("vandry"))).size(), 1);
    test::waitForTask(cache.clearAll());
    EXPECT_TRUE(test::waitForTask(cache.getEntries(QStringLiteral("vandry"))).isEmpty());
}

} // namespace tolvik
