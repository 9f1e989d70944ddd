#include "database/wallet/currency_cache_helper.h"

#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>

namespace tolvik {

class SnapshotCacheTest : public test::CacheFolderTest
{
protected:
    // A file as an older build left it, before any helper opens it.
    void writeOldFile(int version, const char* schema)
    {
        ASSERT_TRUE(QDir().mkpath(databasesFolder()));
        SQLite::Database db(QDir(databasesFolder()).filePath(QString::fromLatin1(CurrencyCacheHelper::kFileName)).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(schema);
        db.exec("PRAGMA user_version = " + std::to_string(version));
    }

    QStringList tables(CurrencyCacheHelper& helper)
    {
        SqliteDb* db = test::waitForTask(helper.database());
        const SqlRows rows = test::waitForTask(
            db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                     "ORDER BY name")));
        QStringList names;
        for (const auto& row : rows.rows)
            names.append(row.at(0).asText().value_or(QString()));
        return names;
    }

    // Ana's and Bo's, one file.
    CurrencyCacheHelper anas{QStringLiteral("ana")};
    CurrencyCacheHelper bos{QStringLiteral("bo")};
    SnapshotCache& ana = anas;
    SnapshotCache& bo = bos;
};

TEST_F(SnapshotCacheTest, AKeyIsEachUsersOwnAndASecondSaveReplacesTheFirst)
{
    test::waitForTask(ana.save(QStringLiteral("wallet:-"), Json{{"minutes", 30}}));
    EXPECT_FALSE(test::waitForTask(bo.read(QStringLiteral("wallet:-")))) << "another user's key reads none";
    EXPECT_FALSE(test::waitForTask(ana.read(QStringLiteral("activity:mine")))) << "a key never saved reads none";

    test::waitForTask(ana.save(QStringLiteral("wallet:-"), Json{{"minutes", 45}}));
    test::waitForTask(bo.save(QStringLiteral("wallet:-"), Json::array({1, 2})));
    EXPECT_EQ(test::waitForTask(ana.read(QStringLiteral("wallet:-"))), (Json{{"minutes", 45}}));
    EXPECT_EQ(test::waitForTask(bo.read(QStringLiteral("wallet:-"))), Json::array({1, 2}));
    SqliteDb* db = test::waitForTask(anas.database());
    const SqlRows rows = test::waitForTask(db->query(
        QStringLiteral("SELECT payload, updated_at FROM snapshots WHERE key = ? AND user_id = ?"),
        {QStringLiteral("wallet:-"), QStringLiteral("ana")}));
    ASSERT_EQ(rows.rows.size(), 1);
    const QString updated = rows.rows.first().at(1).asText().value_or(QString());
    EXPECT_TRUE(updated.endsWith(QLatin1Char('Z'))) << updated.toStdString();
    EXPECT_TRUE(parseIsoStrict(updated)) << updated.toStdString();
    EXPECT_EQ(tables(anas), QStringList{QStringLiteral("snapshots")});
}

TEST_F(SnapshotCacheTest, TheBalanceLayoutIsDroppedOnUpgrade)
{
    writeOldFile(1, "CREATE TABLE balances (currency TEXT, balance INTEGER);"
                    "CREATE TABLE transactions (id TEXT, amount INTEGER);"
                    "INSERT INTO balances VALUES ('credits', 5);");
    EXPECT_EQ(tables(anas), QStringList{QStringLiteral("snapshots")});
    EXPECT_FALSE(test::waitForTask(ana.read(QStringLiteral("wallet:-"))));
    test::waitForTask(ana.save(QStringLiteral("wallet:-"), Json::object()));
    EXPECT_EQ(test::waitForTask(ana.read(QStringLiteral("wallet:-"))), Json::object());
}

TEST_F(SnapshotCacheTest, OurFirstSnapshotLayoutKeepsItsRows)
{
    writeOldFile(1, "CREATE TABLE snapshots (user_id TEXT NOT NULL, key TEXT NOT NULL, json_data TEXT NOT NULL, "
                    "updated_at TEXT NOT NULL, PRIMARY KEY (user_id, key));"
                    "INSERT INTO snapshots VALUES ('ana', 'time:running', '{\"n\":1}', '2026-01-01T00:00:00');");
    EXPECT_EQ(test::waitForTask(ana.read(QStringLiteral("time:running"))), (Json{{"n", 1}}));
    EXPECT_FALSE(test::waitForTask(bo.read(QStringLiteral("time:running"))));
}

} // namespace tolvik
