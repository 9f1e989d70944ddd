#include "database/sqlite_test_support.h"

#include "support/pump_until.h"
#include "utils/async/spawn.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <memory>
#include <optional>

namespace tolvik {
namespace {

// What a finished call left: nothing thrown, or the database error it threw.
struct ShutdownCallOutcome
{
    bool done = false;
    std::optional<SqliteError> error;
};

[[nodiscard]] QCoro::Task<void> shutdownTrackCall(QCoro::Task<void> call, std::shared_ptr<ShutdownCallOutcome> outcome)
{
    try {
        co_await std::move(call);
    } catch (const SqliteError& error) {
        outcome->error = error;
    }
    outcome->done = true;
}

std::shared_ptr<ShutdownCallOutcome> shutdownTrack(QCoro::Task<void> call)
{
    auto outcome = std::make_shared<ShutdownCallOutcome>();
    spawn(shutdownTrackCall(std::move(call), outcome), "shutdown test call");
    return outcome;
}

[[nodiscard]] QCoro::Task<void> shutdownInsert(SqliteDb* db, QString body)
{
    const QList<SqlValue> params = {body};
    co_await db->execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), params);
}

constexpr char kShutdownExitChildVariable[] = "TOLVIK_SQLITE_EXIT_CHILD";
constexpr char kShutdownLateChildVariable[] = "TOLVIK_SQLITE_LATE_CHILD";
constexpr char kShutdownCloseChildVariable[] = "TOLVIK_SQLITE_CLOSE_CHILD";

// Runs the current test again as a child with `variable` naming `folder`; answers its stderr.
QByteArray shutdownRunChild(const char* variable, const QString& folder, int* exitCode, QProcess::ExitStatus* status)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), folder);
    // A sharded run's split would leave the child's one test out.
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(env);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    if (!child.waitForFinished(30000))
        child.kill();
    *exitCode = child.exitCode();
    *status = child.exitStatus();
    return child.readAllStandardError();
}

} // namespace

// Named: a worker's job captures one.
namespace sqlite_db_shutdown_test {

// Caches the way the app keeps them: function-local statics that own their
// databases and are torn down after main() returns.
struct ExitCache
{
    ~ExitCache() { alive = false; }

    std::atomic<bool> alive{true};
    SqliteDb db;
};

ExitCache& exitCache(int which)
{
    static ExitCache caches[2];
    return caches[which];
}

} // namespace sqlite_db_shutdown_test

class SqliteDbShutdown : public test::SqliteDbTest
{
protected:
    QStringList bodies(SqliteDb& db)
    {
        const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT body FROM notes ORDER BY id")));
        QStringList found;
        for (const SqlRow& row : rows.rows)
            found << row.at(0).asText().value_or(QString());
        return found;
    }

    // The child's part: a call is running on each cache's database when the
    // test ends and the program returns from main().
    void runExitChild(const QString& folder)
    {
        for (int which = 0; which < 2; ++which) {
            sqlite_db_shutdown_test::ExitCache& cache = sqlite_db_shutdown_test::exitCache(which);
            openNotes(cache.db, folder + QStringLiteral("/exit%1.db").arg(which));
            auto started = std::make_shared<std::atomic<bool>>(false);
            sqlite_db_shutdown_test::ExitCache* owner = &cache;
            // Reports whether its owner was still there when its work was done.
            spawn(cache.db.transaction([owner, started](SqliteConnection& c) {
                *started = true;
                QThread::msleep(300);
                c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"),
                          {owner->alive ? QStringLiteral("owner alive") : QStringLiteral("owner gone")});
            }),
                  "exit child call");
            for (int i = 0; i < 5000 && !started->load(); ++i)
                QThread::msleep(1);
            ASSERT_TRUE(started->load());
        }
    }
};

TEST_F(SqliteDbShutdown, TheRunningCallFinishesQueuedOnesRunOrAreRefusedAndNothingRunsAfter)
{
    struct Case
    {
        const char* name;
        int drainMs;            // how long queued calls may still start
        QStringList stored;     // what the file holds afterwards
        bool queuedRefused;
    };
    const Case cases[] = {
        {"time to drain", 5000, {QStringLiteral("running"), QStringLiteral("queued")}, false},
        {"no time left", 0, {QStringLiteral("running")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathFor(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        auto block = std::make_shared<test::WorkerBlock>();
        std::shared_ptr<ShutdownCallOutcome> running;
        std::shared_ptr<ShutdownCallOutcome> queued;
        std::shared_ptr<ShutdownCallOutcome> late;
        {
            SqliteDb db;
            openNotes(db, path);
            running = shutdownTrack(db.transaction([block](SqliteConnection& conn) {
                block->holdHere();
                conn.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('running')"));
            }));
            block->waitUntilRunning();
            queued = shutdownTrack(shutdownInsert(&db, QStringLiteral("queued")));

            db.beginShutdown(QDeadlineTimer(c.drainMs));
            late = shutdownTrack(shutdownInsert(&db, QStringLiteral("late")));
            block->release = true;
            EXPECT_TRUE(db.waitForShutdown(QDeadlineTimer(5000)));
            ASSERT_TRUE(test::pumpUntil([&] { return running->done && queued->done && late->done; }));

            // Nothing runs after the shutdown, whatever asks.
            auto after = shutdownTrack(shutdownInsert(&db, QStringLiteral("after")));
            ASSERT_TRUE(test::pumpUntil([&] { return after->done; }));
            ASSERT_TRUE(after->error);
            EXPECT_TRUE(after->error->isClosed());
        }
        EXPECT_FALSE(running->error) << running->error->message().toStdString();
        ASSERT_TRUE(late->error);
        EXPECT_TRUE(late->error->isClosed());
        EXPECT_EQ(queued->error.has_value(), c.queuedRefused);
        if (queued->error) {
            EXPECT_TRUE(queued->error->isClosed());
        }
        // Closed cleanly: the write-ahead log was folded back into the file.
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        SqliteDb reopened;
        openNotes(reopened, path);
        EXPECT_EQ(bodies(reopened), c.stored);
    }
}

TEST_F(SqliteDbShutdown, AStatementStillRunningAtTheDeadlineIsInterrupted)
{
    SqliteDb db;
    openNotes(db, pathFor(QStringLiteral("endless.db")));
    auto block = std::make_shared<test::WorkerBlock>();
    // Counts for ever: only an interrupt ends it.
    auto endless = std::make_shared<std::optional<SqliteError>>();
    auto call = db.read([block](SqliteConnection& c) {
        block->running = true;
        return c.query(QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n"));
    });
    block->waitUntilRunning();
    EXPECT_TRUE(db.shutdown(QDeadlineTimer(50)));
    try {
        test::waitForTask(std::move(call));
        ADD_FAILURE() << "the endless statement answered";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.isInterrupted()) << error.message().toStdString();
    }
}

// The program is run again as a child that ends with calls in flight on two
// databases owned by statics, as the app's caches are.
TEST_F(SqliteDbShutdown, AProgramEndingWithCallsInFlightLetsThemFinishWhileTheirOwnersLive)
{
    const QByteArray childPath = qgetenv(kShutdownExitChildVariable);
    if (!childPath.isEmpty()) {
        runExitChild(QString::fromLocal8Bit(childPath));
        return;
    }
    const QString folder = QFileInfo(pathFor(QStringLiteral("x"))).absolutePath();
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray errors = shutdownRunChild(kShutdownExitChildVariable, folder, &exitCode, &status);
    EXPECT_EQ(status, QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(exitCode, 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("pure virtual")) << errors.toStdString();

    for (int which = 0; which < 2; ++which) {
        const QString path = folder + QStringLiteral("/exit%1.db").arg(which);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal"))) << which;
        SqliteDb reopened;
        openNotes(reopened, path);
        EXPECT_EQ(bodies(reopened), QStringList{QStringLiteral("owner alive")}) << which;
    }
}

// A teardown that makes a database after every database was ended (a holder made anew while
// the window goes) must not leave a worker opening a file while the program's statics go:
// the late database refuses its calls at once.
TEST_F(SqliteDbShutdown, ADatabaseMadeAfterTheProcessEndedItsDatabasesRefusesEveryCall)
{
    const QByteArray childPath = qgetenv(kShutdownLateChildVariable);
    if (!childPath.isEmpty()) {
        SqliteDb::shutdownAll();
        SqliteDb late;
        std::shared_ptr<ShutdownCallOutcome> opened
            = shutdownTrack(late.open(QString::fromLocal8Bit(childPath) + QStringLiteral("/late.db"), 1));
        ASSERT_TRUE(test::pumpUntil([&] { return opened->done; }));
        ASSERT_TRUE(opened->error.has_value());
        EXPECT_TRUE(opened->error->isClosed());
        return;
    }
    const QString folder = QFileInfo(pathFor(QStringLiteral("x"))).absolutePath();
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray errors = shutdownRunChild(kShutdownLateChildVariable, folder, &exitCode, &status);
    EXPECT_EQ(status, QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(exitCode, 0) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/late.db")));
}

// The app's end closes every database, then the owners close theirs as their sessions go: that
// close finds its database closed and succeeds, so quitting logs no "closing failed".
TEST_F(SqliteDbShutdown, AnOwnerClosingItsDatabaseAfterTheProcessEndedThemSucceeds)
{
    const QByteArray childPath = qgetenv(kShutdownCloseChildVariable);
    if (!childPath.isEmpty()) {
        SqliteDb db;
        openNotes(db, QString::fromLocal8Bit(childPath) + QStringLiteral("/owned.db"));
        SqliteDb::shutdownAll();
        std::shared_ptr<ShutdownCallOutcome> closed = shutdownTrack(db.close());
        ASSERT_TRUE(test::pumpUntil([&] { return closed->done; }));
        EXPECT_FALSE(closed->error.has_value()) << closed->error->message().toStdString();
        // Other calls are still refused as closed.
        std::shared_ptr<ShutdownCallOutcome> written = shutdownTrack(shutdownInsert(&db, QStringLiteral("late")));
        ASSERT_TRUE(test::pumpUntil([&] { return written->done; }));
        ASSERT_TRUE(written->error.has_value());
        EXPECT_TRUE(written->error->isClosed());
        return;
    }
    const QString folder = QFileInfo(pathFor(QStringLiteral("x"))).absolutePath();
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray errors = shutdownRunChild(kShutdownCloseChildVariable, folder, &exitCode, &status);
    EXPECT_EQ(status, QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(exitCode, 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Failure")) << errors.toStdString();
}

} // namespace tolvik
