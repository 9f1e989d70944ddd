#include "database/cache/app_cache_database.h"
#include "database/cache/app_databases_path.h"
#include "database/chat/chat_database_helper.h"
#include "database/community/community_cache_helper.h"
#include "database/companion/companion_cache_helper.h"
#include "database/sharing/share_cache_helper.h"
#include "database/sqlite_db.h"
#include "database/teams/team_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/users/user_cache_helper.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tolvik {
namespace {

QByteArray appDbDamagedBytes(quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(48 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QByteArray appDbDamagedRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 appDbDamagedTables(SqliteDb& db)
{
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")));
    return rows.rows.first().at(0).asInt64().value_or(0);
}

class AppDatabasesDamaged : public ::testing::Test
{
protected:
    AppDatabasesDamaged() { setAppDatabasesPathForTesting(folder()); }
    ~AppDatabasesDamaged() override { setAppDatabasesPathForTesting(QString()); }

    QString folder() const { return _dir.filePath(QStringLiteral("data")); }

private:
    QTemporaryDir _dir;
};

// Every kind of database file the app keeps, filled with garbage: each opens as a
// new database with its tables, the garbage lies beside it once as
// "<name>.corrupt", and a sound database in the same folder is left as it was.
TEST_F(AppDatabasesDamaged, EachFileOfGarbageIsSetAsideAndMadeAgain)
{
    struct Case
    {
        QString fileName;
        // Opens the file through its owner; the number of tables it has then.
        std::function<qint64()> open;
        std::function<void()> close;
    };
    std::unique_ptr<ChatDatabaseHelper> chat;
    SharedMediaQueue queue{QDir(folder()).filePath(QStringLiteral("staging"))};
    // The account's caches, as a session makes them.
    TeamCacheHelper teams{QStringLiteral("u1")};
    UserCacheHelper users{QStringLiteral("u1")};
    CurrencyCacheHelper currency{QStringLiteral("u1")};
    CompanionCacheHelper companion{QStringLiteral("u1")};
    CommunityCacheHelper community{QStringLiteral("u1")};
    ShareCacheHelper shares{QStringLiteral("u1")};
    const auto cacheCase = [](CacheDatabaseHelper& helper, const char* fileName) {
        return Case{QString::fromLatin1(fileName),
                    [&helper] { return appDbDamagedTables(*test::waitForTask(helper.database())); },
                    [&helper] { test::waitForTask(helper.close()); }};
    };
    const Case cases[] = {
        {QStringLiteral("brisko_chat.db"),
         [&] {
             chat = std::make_unique<ChatDatabaseHelper>([] { return appDatabaseFile(QStringLiteral("brisko_chat.db")); });
             return appDbDamagedTables(*test::waitForTask(chat->database()));
         },
         [&] { chat.reset(); }},
        cacheCase(AppCacheDatabase::instance(), "brisko_cache.db"),
        cacheCase(teams, TeamCacheHelper::kFileName),
        cacheCase(currency, CurrencyCacheHelper::kFileName),
        cacheCase(companion, CompanionCacheHelper::kFileName),
        cacheCase(community, CommunityCacheHelper::kFileName),
        cacheCase(shares, ShareCacheHelper::kFileName),
        cacheCase(users, "brisko_user_cache.db"),
        {*SharedMediaQueue::databaseFileName(std::nullopt),
         [&] {
             test::waitForTask(queue.init([](ShareQueueItem) -> QCoro::Task<ShareSendResult> { co_return ShareSendResult::sent; },
                                          std::nullopt));
             return test::waitForTask(queue.snapshot()).isEmpty() ? qint64(1) : qint64(0);
         },
         [&] { test::waitForTask(queue.detach()); }},
    };

    // Sessions of earlier tests opened the process cache in their own folder.
    test::waitForTask(AppCacheDatabase::instance().close());
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString neighbour = appDatabaseFile(QStringLiteral("neighbour.db"));
    {
        SqliteDb db;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) { c.executeScript(QStringLiteral("CREATE TABLE kept (x)")); };
        test::waitForTask(db.open(neighbour, 1, callbacks));
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO kept VALUES (1)")));
        test::waitForTask(db.close());
    }
    const QByteArray neighbourBytes = appDbDamagedRead(neighbour);

    quint32 seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QString path = appDatabaseFile(c.fileName);
        const QByteArray garbage = appDbDamagedBytes(seed++);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        EXPECT_GT(c.open(), 0);
        c.close();
        EXPECT_EQ(appDbDamagedRead(path + QStringLiteral(".corrupt")), garbage);
        // Opened again, the new file is sound and nothing more is set aside.
        EXPECT_GT(c.open(), 0);
        c.close();
        EXPECT_EQ(appDbDamagedRead(path + QStringLiteral(".corrupt")), garbage);
        EXPECT_EQ(appDbDamagedRead(neighbour), neighbourBytes);
    }
    EXPECT_FALSE(QFile::exists(neighbour + QStringLiteral(".corrupt")));
}

} // namespace
} // namespace tolvik
