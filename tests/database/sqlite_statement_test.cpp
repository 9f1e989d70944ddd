#include "database/sqlite_test_support.h"

#include <SQLiteCpp/Database.h>

#include <stdexcept>

namespace tolvik {

class SqliteStatements : public test::SqliteDbTest
{
protected:
    void SetUp() override
    {
        openNotes(_db, pathFor(QStringLiteral("statements.db")));
        for (const char* body : {"a", "b", "c"})
            test::waitForTask(_db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QString::fromUtf8(body)}));
    }

    SqliteDb _db;
};

TEST_F(SqliteStatements, AReusedStatementStartsFromTheTopWithNothingBound)
{
    auto work = _db.transaction([](SqliteConnection& c) {
        const QString sql = QStringLiteral("SELECT body, ?1 IS NULL FROM notes WHERE id >= ?2 ORDER BY id");
        {
            SqliteStatement first = c.prepare(sql);
            first.bindInt64(1, 5);
            first.bindInt64(2, 1);
            // Left after one row of three.
            EXPECT_TRUE(first.step());
        }
        SqliteStatement again = c.prepare(sql);
        again.bindInt64(2, 2);
        QStringList rows;
        while (again.step())
            rows.append(QString::fromUtf8(again.columnText(0).data(), qsizetype(again.columnText(0).size())) + QLatin1Char(':')
                        + QString::number(again.columnInt64(1)));
        return rows;
    });
    EXPECT_EQ(test::waitForTask(std::move(work)), (QStringList{"b:1", "c:1"}));

    // Through the plain calls too: each call's values, not the last one's.
    for (const char* body : {"a", "c", "b"}) {
        const SqlRows rows = test::waitForTask(
            _db.query(QStringLiteral("SELECT id FROM notes WHERE body = ?"), {QString::fromUtf8(body)}));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.rows.first().at(0).asInt64(), qint64(body[0] - 'a' + 1));
    }
}

TEST_F(SqliteStatements, TheSameSqlRunsTwiceAtOnceWithoutSharingAStatement)
{
    auto work = _db.transaction([](SqliteConnection& c) {
        const QString sql = QStringLiteral("SELECT body FROM notes ORDER BY id");
        QStringList pairs;
        SqliteStatement outer = c.prepare(sql);
        while (outer.step()) {
            const QString left = outer.column(0).asText().value_or(QString());
            SqliteStatement inner = c.prepare(sql);
            while (inner.step())
                pairs.append(left + inner.column(0).asText().value_or(QString()));
        }
        return pairs;
    });
    EXPECT_EQ(test::waitForTask(std::move(work)), (QStringList{"aa", "ab", "ac", "ba", "bb", "bc", "ca", "cb", "cc"}));
}

TEST_F(SqliteStatements, KeptStatementsFollowSchemaChangesAndHoldNoLocks)
{
    const QString all = QStringLiteral("SELECT * FROM notes ORDER BY id");
    EXPECT_EQ(test::waitForTask(_db.query(all)).columns, (QStringList{"id", "body"}));
    test::waitForTask(_db.execute(QStringLiteral("ALTER TABLE notes ADD COLUMN extra TEXT DEFAULT 'x'")));
    const SqlRows widened = test::waitForTask(_db.query(all));
    EXPECT_EQ(widened.columns, (QStringList{"id", "body", "extra"}));
    EXPECT_EQ(widened.rows.first().value(u"extra").asText(), QStringLiteral("x"));

    // A read left half way must not keep the table busy.
    auto partial = _db.transaction([all](SqliteConnection& c) {
        SqliteStatement read = c.prepare(all);
        read.step();
    });
    test::waitForTask(std::move(partial));
    EXPECT_NO_THROW(test::waitForTask(_db.execute(QStringLiteral("DROP TABLE notes"))));
    EXPECT_THROW(test::waitForTask(_db.query(all)), SqliteError);
}

TEST_F(SqliteStatements, TheCacheKeepsTheMostRecentlyUsedUpToItsCapacity)
{
    SQLite::Database raw(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SqliteStatementCache cache;
    SqliteConnection c(raw, &cache);
    const int total = SqliteStatementCache::kCapacity + 10;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < total; ++i) {
            const SqlRows rows = c.query(QStringLiteral("SELECT %1 + ?").arg(i), {1});
            EXPECT_EQ(rows.rows.first().at(0).asInt64(), qint64(i + 1));
        }
    }
    EXPECT_EQ(cache.size(), SqliteStatementCache::kCapacity);
    // The newest is kept, the oldest went.
    const QString newest = QStringLiteral("SELECT %1 + ?").arg(total - 1);
    sqlite3_stmt* kept = cache.take(newest);
    EXPECT_NE(kept, nullptr);
    cache.put(newest, kept);
    EXPECT_EQ(cache.take(QStringLiteral("SELECT 0 + ?")), nullptr);
    // A connection without a cache prepares afresh each time.
    SqliteConnection uncached(raw);
    EXPECT_EQ(uncached.query(QStringLiteral("SELECT 2 + ?"), {2}).rows.first().at(0).asInt64(), 4);
    EXPECT_EQ(cache.size(), SqliteStatementCache::kCapacity);
}

TEST_F(SqliteStatements, AReadRunsInOneTransactionAndPassesItsErrorOn)
{
    auto read = _db.read([](SqliteConnection& c) {
        EXPECT_TRUE(c.inTransaction());
        return c.query(QStringLiteral("SELECT COUNT(*) FROM notes")).rows.first().at(0).asInt64().value_or(-1);
    });
    EXPECT_EQ(test::waitForTask(std::move(read)), 3);
    auto failing = _db.read([](SqliteConnection&) -> int { throw std::logic_error("stop"); });
    EXPECT_THROW(test::waitForTask(std::move(failing)), std::logic_error);
    // Nothing was left open.
    EXPECT_EQ(countRows(_db, QStringLiteral("notes")), 3);
}

TEST_F(SqliteStatements, RelaxedSyncIsAskedForAndOtherwiseFull)
{
    const auto syncOf = [](SqliteDb& db) {
        return test::waitForTask(db.query(QStringLiteral("PRAGMA synchronous"))).rows.first().at(0).asInt64();
    };
    EXPECT_EQ(syncOf(_db), 2);
    SqliteDb relaxed;
    SqliteOpenOptions options;
    options.relaxedSync = true;
    test::waitForTask(relaxed.open(pathFor(QStringLiteral("relaxed.db")), 1, {}, options));
    EXPECT_EQ(syncOf(relaxed), 1);
}

} // namespace tolvik
