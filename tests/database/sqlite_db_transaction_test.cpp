#include "database/sqlite_test_support.h"

#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvik {

namespace {

QCoro::Task<void> insertNoteFromCaller(SqliteDb* db, QString body, std::vector<QString>* order)
{
    // A braced list inside a co_await operand trips GCC 12 ("array used as
    // initializer"); build the parameters first.
    const QList<SqlValue> params = {body};
    co_await db->execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), params);
    order->push_back(body);
}

} // namespace

class SqliteDbTransaction : public test::SqliteDbTest
{
};

TEST_F(SqliteDbTransaction, ABatchWithOneFailingStatementLeavesNothing)
{
    SqliteDb db;
    openNotes(db, pathFor(QStringLiteral("batch.db")));
    const QList<SqlStatement> statements = {
        {QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("one")}},
        {QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("two")}},
        {QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("one")}}, // duplicate
    };
    EXPECT_THROW(test::waitForTask(db.batch(statements)), SqliteError);
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 0);

    const QList<SqlExecResult> results = test::waitForTask(db.batch(statements.mid(0, 2)));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].lastInsertId, 2);
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 2);
}

TEST_F(SqliteDbTransaction, ATransactionAnswersItsValueOrRollsBackAndRethrowsAsIs)
{
    SqliteDb db;
    openNotes(db, pathFor(QStringLiteral("tx.db")));
    QThread* bodyThread = nullptr;
    const qint64 count = test::waitForTask(db.transaction([&bodyThread](SqliteConnection& c) {
        bodyThread = QThread::currentThread();
        EXPECT_TRUE(c.inTransaction());
        c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("kept")});
        return *c.query(QStringLiteral("SELECT COUNT(*) FROM notes")).rows.first().at(0).asInt64();
    }));
    EXPECT_EQ(count, 1);
    EXPECT_NE(bodyThread, QThread::currentThread());

    struct MigrationAborted : std::runtime_error
    {
        MigrationAborted() : std::runtime_error("aborted") {}
    };
    EXPECT_THROW(test::waitForTask(db.transaction([](SqliteConnection& c) {
                     c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("dropped")});
                     throw MigrationAborted();
                 })),
                 MigrationAborted);
    // Ending the transaction from inside is refused (loudly), not silently half-done.
    EXPECT_THROW(test::waitForTask(db.transaction([](SqliteConnection& c) { c.executeScript(QStringLiteral("ROLLBACK")); })),
                 SqliteError);
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT body FROM notes")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows[0].at(0).asText(), QStringLiteral("kept"));

    // A move-only value and a body holding move-only state work too.
    auto owned = std::make_unique<int>(3);
    const std::unique_ptr<int> answer = test::waitForTask(db.transaction(
        [owned = std::move(owned)](SqliteConnection&) { return std::make_unique<int>(*owned + 1); }));
    EXPECT_EQ(*answer, 4);
}

TEST_F(SqliteDbTransaction, CallsFromTheCallerThreadRunInOrderAndResumeThere)
{
    SqliteDb db;
    openNotes(db, pathFor(QStringLiteral("order.db")));
    std::vector<QString> resumed;
    std::vector<QCoro::Task<void>> pending;
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QString body = QStringLiteral("note %1").arg(i, 2, 10, QLatin1Char('0'));
        expected.append(body);
        pending.push_back(insertNoteFromCaller(&db, body, &resumed));
    }
    QThread* const callerThread = QThread::currentThread();
    QThread* resumedOn = nullptr;
    auto last = [](SqliteDb* d, QThread** where) -> QCoro::Task<SqlRows> {
        SqlRows rows = co_await d->query(QStringLiteral("SELECT body FROM notes ORDER BY id"));
        *where = QThread::currentThread();
        co_return rows;
    }(&db, &resumedOn);
    const SqlRows rows = test::waitForTask(std::move(last));
    EXPECT_EQ(resumedOn, callerThread);
    QStringList stored;
    for (const SqlRow& row : rows.rows)
        stored.append(*row.at(0).asText());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(QStringList(resumed.begin(), resumed.end()), expected);
}

TEST_F(SqliteDbTransaction, DatabasesWorkIndependentlyOnTheirOwnThreads)
{
    SqliteDb slow;
    SqliteDb fast;
    openNotes(slow, pathFor(QStringLiteral("slow.db")));
    openNotes(fast, pathFor(QStringLiteral("fast.db")));
    auto block = std::make_shared<test::WorkerBlock>();
    auto held = slow.transaction([block](SqliteConnection&) { block->holdHere(); });
    block->waitUntilRunning();
    // The other database answers while this one's worker is held.
    test::waitForTask(fast.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("x")}));
    EXPECT_EQ(countRows(fast, QStringLiteral("notes")), 1);
    EXPECT_TRUE(block->running);
    block->release = true;
    test::waitForTask(std::move(held));
}

TEST_F(SqliteDbTransaction, DestroyingTheDatabaseFinishesQueuedWorkAndClosesTheFile)
{
    const QString path = pathFor(QStringLiteral("shutdown.db"));
    std::vector<QString> resumed;
    std::vector<QCoro::Task<void>> pending;
    {
        SqliteDb db;
        openNotes(db, path);
        for (int i = 0; i < 20; ++i)
            pending.push_back(insertNoteFromCaller(&db, QString::number(i), &resumed));
    }
    for (auto& task : pending)
        test::waitForTask(std::move(task));
    EXPECT_EQ(resumed.size(), 20u);
    // Closed cleanly: the write-ahead log was folded back into the file.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    SqliteDb reopened;
    openNotes(reopened, path);
    EXPECT_EQ(countRows(reopened, QStringLiteral("notes")), 20);
}

TEST_F(SqliteDbTransaction, DestroyingTheDatabaseDoesNotWaitForeverForABusyWorker)
{
    const QString path = pathFor(QStringLiteral("busy.db"));
    auto block = std::make_shared<test::WorkerBlock>();
    QCoro::Task<void> held;
    QCoro::Task<SqlExecResult> queued;
    {
        SqliteDb db;
        db.setShutdownWaitMs(20);
        openNotes(db, path);
        held = db.transaction([block](SqliteConnection&) { block->holdHere(); });
        queued = db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("after")});
        block->waitUntilRunning();
    }
    // The destructor returned while the worker was still held.
    EXPECT_TRUE(block->running);
    block->release = true;
    test::waitForTask(std::move(held));
    EXPECT_EQ(test::waitForTask(std::move(queued)).rowsChanged, 1);
}

} // namespace tolvik
