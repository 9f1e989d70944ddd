#include "database/cache/cache_database_helper.h"
#include "database/cache/app_databases_path.h"
#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolvik {

namespace {

// A small cache: "notes" and "tags" are its tables, "audit" exists but is not
// one of its cache tables.
class NotesCache final : public CacheDatabaseHelper
{
public:
    int version = 1;
    mutable std::atomic<int> creates = 0;
    mutable std::atomic<int> upgrades = 0;

protected:
    QString dbFileName() const override { return QStringLiteral("notes_cache.db"); }
    int dbVersion() const override { return version; }
    void onCreateDb(SqliteConnection& db, int) const override
    {
        ++creates;
        db.executeScript(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT NOT NULL);"
                                        "CREATE TABLE tags (id TEXT PRIMARY KEY, label TEXT);"
                                        "CREATE TABLE audit (id TEXT PRIMARY KEY)"));
    }
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int) const override
    {
        ++upgrades;
        if (oldVersion < 2)
            db.executeScript(QStringLiteral("ALTER TABLE notes ADD COLUMN pinned INTEGER"));
    }
    QStringList tableNames() const override { return {QStringLiteral("notes"), QStringLiteral("tags")}; }
};

// A create step the test holds open: it says when it started and runs on until released.
struct HeldCreateStep
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> ended = false;
};

class HeldNotesCache final : public CacheDatabaseHelper
{
public:
    explicit HeldNotesCache(std::shared_ptr<HeldCreateStep> step) : _step(std::move(step)) {}

protected:
    QString dbFileName() const override { return QStringLiteral("held_notes_cache.db"); }
    int dbVersion() const override { return 1; }
    void onCreateDb(SqliteConnection& db, int) const override
    {
        // Only the shared step past this point: the helper is not touched while held.
        const std::shared_ptr<HeldCreateStep> step = _step;
        {
            std::unique_lock<std::mutex> held(step->lock);
            step->entered = true;
            step->changed.notify_all();
            step->changed.wait_for(held, std::chrono::seconds(5), [&] { return step->released; });
        }
        db.executeScript(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT NOT NULL)"));
        step->ended = true;
    }
    void onUpgradeDb(SqliteConnection&, int, int) const override {}
    QStringList tableNames() const override { return {QStringLiteral("notes")}; }

private:
    std::shared_ptr<HeldCreateStep> _step;
};

CacheRow noteRow(const QString& id, const QString& body)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("body"), body}};
}

} // namespace

class CacheDatabaseHelperTest : public test::CacheFolderTest
{
};

TEST_F(CacheDatabaseHelperTest, TheFolderIsCreatedPrivateAndHoldsTheFile)
{
    const QString folder = appDatabasesPath();
    EXPECT_EQ(folder, databasesFolder());
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(folder).testFlag(QFileDevice::ExeOwner));

    NotesCache cache;
    test::waitForTask(cache.database());
    EXPECT_EQ(cache.databasePath(), folder + QStringLiteral("/notes_cache.db"));
    EXPECT_TRUE(QFileInfo::exists(cache.databasePath()));
}

TEST_F(CacheDatabaseHelperTest, ConcurrentFirstUsesShareOneOpening)
{
    NotesCache cache;
    auto first = cache.database();
    auto second = cache.database();
    SqliteDb* a = test::waitForTask(std::move(first));
    SqliteDb* b = test::waitForTask(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.creates.load(), 1);
    EXPECT_EQ(test::waitForTask(cache.database()), a);
}

TEST_F(CacheDatabaseHelperTest, AHelperGoneWhileOpeningIsLeftAloneAndItsFileStillOpens)
{
    auto cache = std::make_unique<NotesCache>();
    auto opening = cache->database();
    cache.reset(); // the open goes on without its helper
    bool failed = false;
    try {
        test::waitForTask(std::move(opening));
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_TRUE(failed) << "no database from a gone helper";

    NotesCache again;
    test::waitForTask(again.saveItems(QStringLiteral("notes"), {noteRow(QStringLiteral("n1"), QStringLiteral("kept"))}));
    EXPECT_EQ(test::waitForTask(again.getItems(QStringLiteral("notes"))).size(), 1);
}

TEST_F(CacheDatabaseHelperTest, AHelperDestroyedDuringItsCreateStepWaitsForTheStepToEnd)
{
    auto step = std::make_shared<HeldCreateStep>();
    auto cache = std::make_unique<HeldNotesCache>(step);
    auto opening = cache->database();
    {
        std::unique_lock<std::mutex> held(step->lock);
        ASSERT_TRUE(step->changed.wait_for(held, std::chrono::seconds(5), [&] { return step->entered; }));
    }
    // The step is let go only after the destructor has begun.
    std::thread releaser([step] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::lock_guard<std::mutex> held(step->lock);
        step->released = true;
        step->changed.notify_all();
    });
    cache.reset();
    EXPECT_TRUE(step->ended.load()) << "the helper went while its create step still ran";
    releaser.join();
    EXPECT_THROW(test::waitForTask(std::move(opening)), std::exception);
}

TEST_F(CacheDatabaseHelperTest, SaveReplacesByKeyAndReadsBackEveryRow)
{
    NotesCache cache;
    test::waitForTask(cache.saveItems(QStringLiteral("notes"),
                                      {noteRow("a", "first"), noteRow("b", "second"), noteRow("a", "again")}));
    const QList<CacheRow> rows = test::waitForTask(cache.getItems(QStringLiteral("notes")));
    ASSERT_EQ(rows.size(), 2);
    QMap<QString, QString> bodies;
    for (const CacheRow& row : rows)
        bodies.insert(*row.value(QStringLiteral("id")).asText(), *row.value(QStringLiteral("body")).asText());
    EXPECT_EQ(bodies.value(QStringLiteral("a")), QStringLiteral("again"));
    EXPECT_EQ(bodies.value(QStringLiteral("b")), QStringLiteral("second"));
}

TEST_F(CacheDatabaseHelperTest, AnEmptySaveDoesNotEvenOpenTheDatabase)
{
    NotesCache cache;
    test::waitForTask(cache.saveItems(QStringLiteral("notes"), {}));
    EXPECT_FALSE(QFileInfo::exists(cache.databasePath()));
    EXPECT_EQ(cache.creates.load(), 0);
}

TEST_F(CacheDatabaseHelperTest, NamesOutsideTheFixedListsAreRefusedAndNothingIsWritten)
{
    NotesCache cache;
    struct Case
    {
        const char* what;
        QString table;
        QList<CacheRow> rows;
    };
    const QList<Case> cases = {
        {"a table of the file that is not a cache table", QStringLiteral("audit"), {{{QStringLiteral("id"), "x"}}}},
        {"a table name carrying SQL", QStringLiteral("notes; DROP TABLE tags"), {noteRow("x", "y")}},
        {"a column the table lacks, after a good row",
         QStringLiteral("notes"),
         {noteRow("ok", "fine"), {{QStringLiteral("id"), "x"}, {QStringLiteral("body) VALUES ('p'); --"), "y"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(test::waitForTask(cache.saveItems(c.table, c.rows)), std::invalid_argument);
    }
    EXPECT_THROW(test::waitForTask(cache.getItems(QStringLiteral("audit"))), std::invalid_argument);
    EXPECT_TRUE(test::waitForTask(cache.getItems(QStringLiteral("notes"))).isEmpty());
    SqliteDb* db = test::waitForTask(cache.database());
    EXPECT_EQ(test::waitForTask(db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'tags'"))).size(), 1);
}

TEST_F(CacheDatabaseHelperTest, ClearAllEmptiesOnlyTheListedTables)
{
    NotesCache cache;
    test::waitForTask(cache.saveItems(QStringLiteral("notes"), {noteRow("a", "x")}));
    test::waitForTask(cache.saveItems(QStringLiteral("tags"), {{{QStringLiteral("id"), "t"}}}));
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO audit (id) VALUES (?)"), {QStringLiteral("kept")}));

    test::waitForTask(cache.clearAll());
    EXPECT_TRUE(test::waitForTask(cache.getItems(QStringLiteral("notes"))).isEmpty());
    EXPECT_TRUE(test::waitForTask(cache.getItems(QStringLiteral("tags"))).isEmpty());
    EXPECT_EQ(test::waitForTask(db->query(QStringLiteral("SELECT id FROM audit"))).size(), 1);
}

TEST_F(CacheDatabaseHelperTest, ReopeningAtAHigherVersionUpgradesAndALowerOneKeepsTheFile)
{
    {
        NotesCache cache;
        test::waitForTask(cache.saveItems(QStringLiteral("notes"), {noteRow("a", "x")}));
        test::waitForTask(cache.close());
    }
    NotesCache upgraded;
    upgraded.version = 2;
    test::waitForTask(upgraded.saveItems(QStringLiteral("notes"),
                                         {{{QStringLiteral("id"), "b"}, {QStringLiteral("body"), "y"}, {QStringLiteral("pinned"), 1}}}));
    EXPECT_EQ(upgraded.upgrades.load(), 1);
    EXPECT_EQ(upgraded.creates.load(), 0);
    EXPECT_EQ(test::waitForTask(upgraded.getItems(QStringLiteral("notes"))).size(), 2);
    test::waitForTask(upgraded.close());

    NotesCache older;
    SqliteDb* db = test::waitForTask(older.database());
    EXPECT_EQ(older.upgrades.load() + older.creates.load(), 0);
    EXPECT_EQ(test::waitForTask(db->query(QStringLiteral("PRAGMA user_version"))).rows.first().at(0).asInt64(), 1);
    EXPECT_EQ(test::waitForTask(older.getItems(QStringLiteral("notes"))).size(), 2);
}

} // namespace tolvik
