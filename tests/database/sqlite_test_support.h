#pragma once

#include "database/sqlite_db.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace tolvik::test {

// Blocks the worker it runs on until released (or five seconds pass).
struct WorkerBlock
{
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};

    void holdHere()
    {
        running = true;
        for (int i = 0; i < 5000 && !release.load(); ++i)
            QThread::msleep(1);
        running = false;
    }
    void waitUntilRunning()
    {
        for (int i = 0; i < 5000 && !running.load(); ++i)
            QThread::msleep(1);
    }
};

// A fresh folder per test; databases are real files inside it.
class SqliteDbTest : public ::testing::Test
{
protected:
    QString pathFor(const QString& name) const { return _dir.filePath(name); }

    // Opens `db` at `path` with a one-table schema at version 1.
    void openNotes(SqliteDb& db, const QString& path)
    {
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) {
            c.executeScript(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL UNIQUE)"));
        };
        waitForTask(db.open(path, 1, callbacks));
    }

    qint64 countRows(SqliteDb& db, const QString& table)
    {
        // Table names come from the tests' own fixed list.
        const SqlRows rows = waitForTask(db.query(QStringLiteral("SELECT COUNT(*) FROM ") + table));
        return rows.rows.first().at(0).asInt64().value_or(-1);
    }

private:
    QTemporaryDir _dir;
};

} // namespace tolvik::test
