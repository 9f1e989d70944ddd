#include "database/sqlite_test_support.h"

#include <limits>

namespace tolvik {

class SqliteDbQuery : public test::SqliteDbTest
{
protected:
    void SetUp() override
    {
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) {
            c.executeScript(QStringLiteral(
                "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL UNIQUE);"
                "CREATE TABLE cells (v);"));
        };
        test::waitForTask(db.open(pathFor(QStringLiteral("query.db")), 1, callbacks));
    }

    SqliteDb db;
};

TEST_F(SqliteDbQuery, ValuesOfEveryTypeComeBackAsTheyWentIn)
{
    const QList<SqlValue> values = {
        SqlValue(),
        SqlValue(qint64(0)),
        SqlValue(std::numeric_limits<qint64>::min()),
        SqlValue(std::numeric_limits<qint64>::max()),
        SqlValue(-2.5),
        SqlValue(QString()), // empty text stays text, not NULL
        SqlValue(QStringLiteral("héllo 👋 \u00a0")),
        SqlValue(QString::fromUtf8("nul\0inside", 10)),
        SqlValue(QByteArray()), // an empty blob stays a blob
        SqlValue(QByteArray("\x00\xff\x10", 3)),
    };
    for (const SqlValue& value : values)
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO cells (v) VALUES (?)"), {value}));
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT v, typeof(v) AS t FROM cells ORDER BY rowid")));
    ASSERT_EQ(rows.size(), values.size());
    const QStringList sqliteTypes = {QStringLiteral("null"), QStringLiteral("integer"), QStringLiteral("integer"),
                                     QStringLiteral("integer"), QStringLiteral("real"), QStringLiteral("text"),
                                     QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("blob"),
                                     QStringLiteral("blob")};
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(rows.rows[i].at(0), values[i]) << "row " << i;
        EXPECT_EQ(rows.rows[i].value(u"t").asText(), sqliteTypes[i]) << "row " << i;
    }
}

TEST_F(SqliteDbQuery, HostileTextIsStoredVerbatimAndRunsNothing)
{
    const QString hostile = QStringLiteral("Robert'); DROP TABLE notes; -- \"quoted\" ' ; DROP TABLE notes");
    const SqlExecResult inserted = test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {hostile}));
    EXPECT_EQ(inserted.rowsChanged, 1);
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT body FROM notes WHERE body = ?"), {hostile}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows[0].value(u"body").asText(), hostile);
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 1);
}

TEST_F(SqliteDbQuery, ExecuteReportsChangedRowsAndTheInsertedId)
{
    const SqlExecResult first = test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("a")}));
    const SqlExecResult second = test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("b")}));
    EXPECT_EQ(first.lastInsertId, 1);
    EXPECT_EQ(second.lastInsertId, 2);
    const SqlExecResult updated = test::waitForTask(db.execute(QStringLiteral("UPDATE notes SET body = body || ?"), {QStringLiteral("!")}));
    EXPECT_EQ(updated.rowsChanged, 2);
    // A read run through execute does not echo the last write's count.
    const SqlExecResult read = test::waitForTask(db.execute(QStringLiteral("SELECT * FROM notes")));
    EXPECT_EQ(read.rowsChanged, 0);
    const SqlExecResult none = test::waitForTask(db.execute(QStringLiteral("DELETE FROM notes WHERE id = ?"), {99}));
    EXPECT_EQ(none.rowsChanged, 0);
}

TEST_F(SqliteDbQuery, RowsCarryColumnNamesAndRefuseUnknownOnes)
{
    test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("x")}));
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT id, body AS text FROM notes WHERE id = ?"), {1}));
    EXPECT_EQ(rows.columns, (QStringList{QStringLiteral("id"), QStringLiteral("text")}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.rows[0].hasColumn(u"text"));
    EXPECT_EQ(rows.rows[0].value(u"id").asInt64(), 1);
    EXPECT_THROW(rows.rows[0].value(u"body"), std::out_of_range);
    // An empty result still names its columns.
    const SqlRows empty = test::waitForTask(db.query(QStringLiteral("SELECT id FROM notes WHERE id = ?"), {42}));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.columns, QStringList{QStringLiteral("id")});
}

TEST_F(SqliteDbQuery, WideRowsFindEveryColumnByNameAndARepeatedNameKeepsItsFirst)
{
    // Sixty columns (past the index's first table size, so its slots collide and grow), one
    // name given twice and one empty name: each read by name must answer as a scan would.
    QStringList select;
    for (int i = 0; i < 60; ++i)
        select.append(QStringLiteral("%1 AS c%1").arg(i));
    select.append(QStringLiteral("'second' AS c7"));
    select.append(QStringLiteral("'blank' AS \"\""));
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT ") + select.join(QStringLiteral(", "))));
    ASSERT_EQ(rows.size(), 1);
    const SqlRow& row = rows.rows.first();
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        ASSERT_TRUE(row.hasColumn(name)) << i;
        EXPECT_EQ(row.value(name).asInt64(), i) << i;
    }
    EXPECT_EQ(row.value(u"c7").asInt64(), 7);
    EXPECT_EQ(row.value(u"").asText(), QStringLiteral("blank"));
    for (const QString& absent : {QStringLiteral("c60"), QStringLiteral("C1"), QStringLiteral("c"), QStringLiteral("c01")}) {
        EXPECT_FALSE(row.hasColumn(absent)) << qPrintable(absent);
        EXPECT_THROW(row.value(absent), std::out_of_range) << qPrintable(absent);
    }
    // A row made by hand from names alone reads the same way.
    const SqlRow made(std::make_shared<const QStringList>(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
                      {SqlValue(1), SqlValue(2)});
    EXPECT_EQ(made.value(u"b").asInt64(), 2);
    EXPECT_FALSE(made.hasColumn(u"c"));
    EXPECT_FALSE(SqlRow().hasColumn(u"a"));
}

TEST_F(SqliteDbQuery, MisuseAndFailuresAreTypedErrors)
{
    struct Case
    {
        const char* name;
        QString sql;
        QList<SqlValue> params;
        int resultCode;
    };
    test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("taken")}));
    const Case cases[] = {
        {"too few parameters", QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {}, 25},
        {"too many parameters", QStringLiteral("SELECT ?"), {1, 2}, 25},
        {"second statement", QStringLiteral("SELECT 1; DROP TABLE notes"), {}, 21},
        {"no statement", QStringLiteral("  -- only a comment"), {}, 21},
        {"syntax error", QStringLiteral("SELEKT 1"), {}, 1},
        {"unique violation", QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("taken")}, 19},
        {"not null violation", QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {SqlValue()}, 19},
    };
    for (const Case& c : cases) {
        try {
            test::waitForTask(db.execute(c.sql, c.params));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.resultCode(), c.resultCode) << c.name << ": " << e.what();
        }
    }
    // The refused second statement never ran.
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 1);
    // Trailing semicolons and comments are fine.
    EXPECT_EQ(test::waitForTask(db.query(QStringLiteral("SELECT 1; ; -- done"))).size(), 1);

    try {
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("taken")}));
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.isConstraintViolation());
        EXPECT_EQ(e.extendedCode(), 2067); // SQLITE_CONSTRAINT_UNIQUE
    }
}

TEST(SqlValue, TypesAndAccessorsAnswerOnlyForTheirOwnType)
{
    EXPECT_EQ(SqlValue(7).type(), SqlValue::Type::Integer);
    EXPECT_EQ(SqlValue(7u).asInt64(), 7);
    EXPECT_EQ(SqlValue(true).asInt64(), 1);
    EXPECT_EQ(SqlValue("utf-8 ü").asText(), QStringLiteral("utf-8 ü"));
    EXPECT_EQ(SqlValue(7).asDouble(), 7.0);
    EXPECT_FALSE(SqlValue(7.5).asInt64());
    EXPECT_FALSE(SqlValue(QStringLiteral("7")).asInt64());
    EXPECT_FALSE(SqlValue(QByteArray("7")).asText());
    EXPECT_NE(SqlValue(1), SqlValue(1.0));
    EXPECT_TRUE(SqlValue(nullptr).isNull());
    // Cast to void, else the statement reads as a declaration of max.
    EXPECT_THROW((void)SqlValue(std::numeric_limits<quint64>::max()), std::out_of_range);
}

} // namespace tolvik
