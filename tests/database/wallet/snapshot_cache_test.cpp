#include "database/wallet/currency_cache_helper.h"

#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"

namespace tolvik {

class SnapshotCacheTest : public test::CacheFolderTest
{
protected:
    // Ana's and Bo's, one file.
    CurrencyCacheHelper anas{QStringLiteral("ana")};
    CurrencyCacheHelper bos{QStringLiteral("bo")};
    SnapshotCache& ana = anas;
    SnapshotCache& bo = bos;
};

TEST_F(SnapshotCacheTest, AKeyIsEachUsersOwnAndASecondSaveReplacesTheFirst)
{
    test::waitForTask(ana.save(QStringLiteral("time.week"), Json{{"minutes", 30}}));
    EXPECT_FALSE(test::waitForTask(bo.read(QStringLiteral("time.week")))) << "another user's key reads none";
    EXPECT_FALSE(test::waitForTask(ana.read(QStringLiteral("time.day"))));

    test::waitForTask(ana.save(QStringLiteral("time.week"), Json{{"minutes", 45}}));
    EXPECT_EQ(test::waitForTask(ana.read(QStringLiteral("time.week"))), (Json{{"minutes", 45}}));
    SqliteDb* db = test::waitForTask(anas.database());
    const SqlRows rows = test::waitForTask(db->query(QStringLiteral("SELECT json_data FROM snapshots WHERE key = ?"),
                                                     {QStringLiteral("time.week")}));
    ASSERT_EQ(rows.rows.size(), 1);
}

} // namespace tolvik
