#include "database/sqlite_test_support.h"

#include <QFileInfo>

#include <stdexcept>
#include <vector>

namespace tolvik {

namespace {

struct SchemaCall
{
    QString kind;
    int from;
    int to;
    bool inTransaction;
    bool operator==(const SchemaCall&) const = default;
};

// Records every schema step; the upgrade can be told to fail after its DDL.
struct SchemaRecorder
{
    std::vector<SchemaCall> calls;
    bool failUpgrade = false;

    SqliteOpenCallbacks callbacks()
    {
        SqliteOpenCallbacks cb;
        cb.onCreate = [this](SqliteConnection& c, int version) {
            calls.push_back({QStringLiteral("create"), 0, version, c.inTransaction()});
            c.executeScript(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"));
        };
        cb.onUpgrade = [this](SqliteConnection& c, int from, int to) {
            calls.push_back({QStringLiteral("upgrade"), from, to, c.inTransaction()});
            c.executeScript(QStringLiteral("ALTER TABLE items ADD COLUMN colour TEXT; CREATE TABLE extra (x)"));
            c.execute(QStringLiteral("UPDATE items SET name = ?"), {QStringLiteral("rewritten")});
            if (failUpgrade)
                throw std::runtime_error("upgrade step failed");
        };
        cb.onDowngrade = [this](SqliteConnection& c, int from, int to) {
            calls.push_back({QStringLiteral("downgrade"), from, to, c.inTransaction()});
        };
        return cb;
    }
};

} // namespace

class SqliteDbSchema : public test::SqliteDbTest
{
protected:
    // A file at version 3 holding one row, written and closed.
    QString fileAtVersion3()
    {
        const QString path = pathFor(QStringLiteral("v3.db"));
        SqliteDb db;
        SchemaRecorder recorder;
        test::waitForTask(db.open(path, 3, recorder.callbacks()));
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"), {QStringLiteral("keep me")}));
        return path;
    }
};

TEST_F(SqliteDbSchema, ANewFileRunsCreateOnceInATransactionAndRecordsTheVersion)
{
    const QString path = pathFor(QStringLiteral("nested/folders/new.db"));
    SchemaRecorder recorder;
    {
        SqliteDb db;
        test::waitForTask(db.open(path, 2, recorder.callbacks()));
        EXPECT_EQ(recorder.calls, (std::vector<SchemaCall>{{QStringLiteral("create"), 0, 2, true}}));
        const SqlRows version = test::waitForTask(db.query(QStringLiteral("PRAGMA user_version")));
        EXPECT_EQ(version.rows.first().at(0).asInt64(), 2);
        const SqlRows mode = test::waitForTask(db.query(QStringLiteral("PRAGMA journal_mode")));
        EXPECT_EQ(mode.rows.first().at(0).asText(), QStringLiteral("wal"));
        const SqlRows fk = test::waitForTask(db.query(QStringLiteral("PRAGMA foreign_keys")));
        EXPECT_EQ(fk.rows.first().at(0).asInt64(), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(path));

    // Same version again: no step runs.
    SqliteDb again;
    test::waitForTask(again.open(path, 2, recorder.callbacks()));
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(SqliteDbSchema, UpgradeFrom3To5RunsOnceInsideOneTransaction)
{
    const QString path = fileAtVersion3();
    SchemaRecorder recorder;
    SqliteDb db;
    test::waitForTask(db.open(path, 5, recorder.callbacks()));
    EXPECT_EQ(recorder.calls, (std::vector<SchemaCall>{{QStringLiteral("upgrade"), 3, 5, true}}));
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT name, colour, (SELECT user_version FROM pragma_user_version) AS v FROM items")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows[0].value(u"name").asText(), QStringLiteral("rewritten"));
    EXPECT_TRUE(rows.rows[0].value(u"colour").isNull());
    EXPECT_EQ(rows.rows[0].value(u"v").asInt64(), 5);
}

TEST_F(SqliteDbSchema, AFailingUpgradeLeavesTheFileAtItsOldVersionWithItsData)
{
    const QString path = fileAtVersion3();
    SchemaRecorder failing;
    failing.failUpgrade = true;
    {
        SqliteDb db;
        try {
            test::waitForTask(db.open(path, 5, failing.callbacks()));
            ADD_FAILURE() << "a failing upgrade was reported as success";
        } catch (const std::runtime_error& e) {
            // The step's own exception reaches the caller unchanged.
            EXPECT_STREQ(e.what(), "upgrade step failed");
        }
        // The failed open leaves the database closed.
        try {
            test::waitForTask(db.query(QStringLiteral("SELECT 1")));
            ADD_FAILURE() << "query on a database whose open failed";
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("the database is not open"));
        }
    }
    SchemaRecorder recorder;
    SqliteDb db;
    test::waitForTask(db.open(path, 3, recorder.callbacks()));
    EXPECT_TRUE(recorder.calls.empty());
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT * FROM items")));
    EXPECT_EQ(rows.columns, (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows[0].value(u"name").asText(), QStringLiteral("keep me"));
    const SqlRows extra = test::waitForTask(db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = ?"), {QStringLiteral("extra")}));
    EXPECT_TRUE(extra.isEmpty());
}

TEST_F(SqliteDbSchema, DowngradeRunsItsStepAndIsRefusedWithoutOne)
{
    const QString path = fileAtVersion3();
    {
        SqliteOpenCallbacks noDowngrade = SchemaRecorder().callbacks();
        noDowngrade.onDowngrade = nullptr;
        SqliteDb db;
        try {
            test::waitForTask(db.open(path, 2, noDowngrade));
            ADD_FAILURE() << "a downgrade without a step was accepted";
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.resultCode(), 21); // SQLITE_MISUSE
        }
    }
    SchemaRecorder recorder;
    SqliteDb db;
    test::waitForTask(db.open(path, 2, recorder.callbacks()));
    EXPECT_EQ(recorder.calls, (std::vector<SchemaCall>{{QStringLiteral("downgrade"), 3, 2, true}}));
    const SqlRows version = test::waitForTask(db.query(QStringLiteral("PRAGMA user_version")));
    EXPECT_EQ(version.rows.first().at(0).asInt64(), 2);
}

TEST_F(SqliteDbSchema, AddingAColumnTwiceIsToldApartFromOtherErrors)
{
    const QString path = fileAtVersion3();
    SqliteOpenCallbacks callbacks;
    std::vector<bool> duplicateSeen;
    // A migration that may meet a column an earlier, interrupted run already added.
    callbacks.onUpgrade = [&duplicateSeen](SqliteConnection& c, int, int) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                c.execute(QStringLiteral("ALTER TABLE items ADD COLUMN rank INTEGER"));
                duplicateSeen.push_back(false);
            } catch (const SqliteError& e) {
                if (!e.isDuplicateColumn())
                    throw;
                duplicateSeen.push_back(true);
            }
        }
        EXPECT_TRUE(c.columnExists(QStringLiteral("items"), QStringLiteral("rank")));
        EXPECT_FALSE(c.columnExists(QStringLiteral("items"), QStringLiteral("missing")));
    };
    SqliteDb db;
    test::waitForTask(db.open(path, 4, callbacks));
    EXPECT_EQ(duplicateSeen, (std::vector<bool>{false, true}));

    // Other failures are not mistaken for it.
    for (const QString& sql : {QStringLiteral("ALTER TABLE nowhere ADD COLUMN rank INTEGER"),
                               QStringLiteral("SELEC 1"), QStringLiteral("INSERT INTO items (id) VALUES (1), (1)")}) {
        try {
            test::waitForTask(db.execute(sql));
            ADD_FAILURE() << sql.toStdString();
        } catch (const SqliteError& e) {
            EXPECT_FALSE(e.isDuplicateColumn()) << sql.toStdString();
        }
    }
}

TEST_F(SqliteDbSchema, OpenRefusesBadArgumentsAndASecondOpen)
{
    SqliteDb db;
    EXPECT_THROW(test::waitForTask(db.open(pathFor(QStringLiteral("zero.db")), 0)), SqliteError);
    EXPECT_THROW(test::waitForTask(db.open(QString(), 1)), SqliteError);
    test::waitForTask(db.open(pathFor(QStringLiteral("one.db")), 1));
    EXPECT_THROW(test::waitForTask(db.open(pathFor(QStringLiteral("two.db")), 1)), SqliteError);
    // A closed database can be opened again.
    test::waitForTask(db.close());
    EXPECT_THROW(test::waitForTask(db.query(QStringLiteral("SELECT 1"))), SqliteError);
    test::waitForTask(db.open(pathFor(QStringLiteral("two.db")), 1));
    EXPECT_EQ(test::waitForTask(db.query(QStringLiteral("SELECT 1"))).size(), 1);
}

} // namespace tolvik
