#include "support/throwaway_storage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>

namespace tolvik {

namespace {

struct ThrowawayStorageTestDb
{
    sqlite3* db = nullptr;
    ~ThrowawayStorageTestDb() { sqlite3_close(db); }
};

sqlite3_file* throwawayStorageMainFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    return file;
}

int throwawayStorageExec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

} // namespace

// The test process made it the default before anything opened a database (a FullDisk made since
// stands over it).
TEST(ThrowawayStorage, TheVfsSkipsOnlyTheFlushesOfTheFilesItOpens)
{
    ASSERT_TRUE(test::skipDatabaseFlushes());
    ASSERT_NE(sqlite3_vfs_find("tolvik-throwaway"), nullptr);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string skipped = QFile::encodeName(dir.filePath(QStringLiteral("skipped.db"))).toStdString();
    const std::string flushed = QFile::encodeName(dir.filePath(QStringLiteral("flushed.db"))).toStdString();
    ThrowawayStorageTestDb mine;
    ThrowawayStorageTestDb plain;
    ASSERT_EQ(sqlite3_open_v2(skipped.c_str(), &mine.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "tolvik-throwaway"),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(flushed.c_str(), &plain.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"), SQLITE_OK);
    sqlite3_file* mineFile = throwawayStorageMainFile(mine.db);
    sqlite3_file* plainFile = throwawayStorageMainFile(plain.db);
    ASSERT_TRUE(mineFile && mineFile->pMethods && plainFile && plainFile->pMethods);
    // Another sync; the reads, writes and locks are the unix VFS's own.
    EXPECT_NE(mineFile->pMethods->xSync, plainFile->pMethods->xSync);
    EXPECT_EQ(mineFile->pMethods->xWrite, plainFile->pMethods->xWrite);
    EXPECT_EQ(mineFile->pMethods->xRead, plainFile->pMethods->xRead);
    EXPECT_EQ(mineFile->pMethods->xLock, plainFile->pMethods->xLock);
    EXPECT_EQ(mineFile->pMethods->xShmMap, plainFile->pMethods->xShmMap);
    EXPECT_EQ(mineFile->pMethods->xSync(mineFile, SQLITE_SYNC_FULL), SQLITE_OK);
}

TEST(ThrowawayStorage, WalCommitsStillReachTheFileForAnotherConnectionAndTheNextOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("kept.db"))).toStdString();
    {
        ThrowawayStorageTestDb writer;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer.db), SQLITE_OK);
        ASSERT_EQ(throwawayStorageExec(writer.db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                                    "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('a'), ('b');"),
                  SQLITE_OK);
        ThrowawayStorageTestDb reader;
        ASSERT_EQ(sqlite3_open(path.c_str(), &reader.db), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(reader.db, "SELECT count(*) FROM notes", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), 2);
        sqlite3_finalize(count);
        // A checkpoint writes the log into the file and syncs both.
        ASSERT_EQ(throwawayStorageExec(writer.db, "INSERT INTO notes VALUES ('c'); PRAGMA wal_checkpoint(TRUNCATE);"), SQLITE_OK);
    }
    // The last close removed the log: the rows are in the file itself.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + "-wal")));
    ThrowawayStorageTestDb again;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &again.db, SQLITE_OPEN_READONLY, "unix"), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(again.db, "SELECT group_concat(body, '') FROM notes", -1, &rows, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)), "abc");
    sqlite3_finalize(rows);
}

// Beside the program, so its shards and later runs find the plug-ins GStreamer scanned already.
TEST(ThrowawayStorage, GstreamersRegistryLiesBesideTheProgramNotInThePrivateCache)
{
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QString registry = qEnvironmentVariable("GST_REGISTRY");
    ASSERT_FALSE(registry.isEmpty());
    if (registry != program.dir().absoluteFilePath(QStringLiteral("gst-registry.bin")))
        GTEST_SKIP() << "GST_REGISTRY was set before the program started: " << qPrintable(registry);
    EXPECT_FALSE(registry.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
}

} // namespace tolvik
