#include "database/sqlite_test_support.h"
#include "support/full_disk.h"
#include "support/small_disk.h"

#include <QFile>

namespace tolvik {

class SqliteDbFullDisk : public test::SqliteDbTest
{
protected:
    void addNote(SqliteDb& db, const QString& body)
    {
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {body}));
    }
    // The refusal a write on the full disk gets, or none.
    std::optional<SqliteError> refusalOf(SqliteDb& db, const QString& body)
    {
        try {
            addNote(db, body);
        } catch (const SqliteError& error) {
            return error;
        }
        return std::nullopt;
    }

    test::FullDisk disk;
};

TEST_F(SqliteDbFullDisk, AWriteOnAFullDiskFailsAsFullAndKeepsWhatWasStored)
{
    SqliteDb db;
    openNotes(db, pathFor(QStringLiteral("notes.db")));
    addNote(db, QStringLiteral("kept"));

    disk.setFull(true);
    const std::optional<SqliteError> refused = refusalOf(db, QStringLiteral("lost"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isDiskFull());
    EXPECT_TRUE(refused->isStorageRefusal());
    EXPECT_EQ(durableWriteFailureText(std::make_exception_ptr(*refused)),
              QStringLiteral("Not saved on this device: the disk is full."));
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 1) << "reads still answer";

    disk.setFull(false);
    addNote(db, QStringLiteral("later"));
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 2) << "the connection writes again once there is room";
}

// A file the open must write (here: it is switched to write-ahead logging) opens as it stands
// for reading when the disk is full; a file short of its schema does not open at all.
TEST_F(SqliteDbFullDisk, AFileTheOpenCantWriteOpensReadOnlyWhenItIsAtItsVersion)
{
    const QString path = pathFor(QStringLiteral("notes.db"));
    {
        SqliteDb db;
        openNotes(db, path);
        addNote(db, QStringLiteral("first"));
        addNote(db, QStringLiteral("second"));
        test::waitForTask(db.execute(QStringLiteral("PRAGMA journal_mode = DELETE")));
        test::waitForTask(db.close());
    }
    disk.setFull(true);

    SqliteDb db;
    openNotes(db, path);
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(countRows(db, QStringLiteral("notes")), 2) << "what it holds still shows";
    const std::optional<SqliteError> write = refusalOf(db, QStringLiteral("more"));
    ASSERT_TRUE(write);
    EXPECT_TRUE(write->isStorageRefusal()) << write->what();
    test::waitForTask(db.close());

    SqliteDb upgrading;
    SqliteOpenCallbacks callbacks;
    callbacks.onUpgrade = [](SqliteConnection& c, int, int) {
        c.executeScript(QStringLiteral("ALTER TABLE notes ADD COLUMN pinned INTEGER"));
    };
    bool refused = false;
    try {
        test::waitForTask(upgrading.open(path, 2, callbacks));
    } catch (const SqliteError& error) {
        refused = error.isStorageRefusal();
    }
    EXPECT_TRUE(refused) << "a file short of its schema is never shown read-only";
    EXPECT_FALSE(upgrading.isReadOnly());

    // Room again: the next open writes.
    disk.setFull(false);
    SqliteDb again;
    openNotes(again, path);
    EXPECT_FALSE(again.isReadOnly());
    addNote(again, QStringLiteral("third"));
    EXPECT_EQ(countRows(again, QStringLiteral("notes")), 3);
}

TEST_F(SqliteDbFullDisk, ANewFileOnAFullDiskFailsToOpen)
{
    disk.setFull(true);
    SqliteDb db;
    bool refused = false;
    try {
        openNotes(db, pathFor(QStringLiteral("new.db")));
    } catch (const SqliteError& error) {
        refused = error.isStorageRefusal();
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(db.isReadOnly());
}

// A write-ahead log's companions failing on their own: the "-wal" file refusing a commit's
// frames, or the "-shm" index unable to grow when a connection first needs it. Either way the
// write is told as not saved, nothing committed before is lost, and the file takes writes again
// once there is room.
TEST_F(SqliteDbFullDisk, ALogOrIndexThatCantBeWrittenRefusesTheWriteAndLosesNothing)
{
    struct Case
    {
        const char* name;
        test::FullDisk::Refuses refuses;
        bool freshConnection; // the index is mapped when a connection first reads
    };
    const Case cases[] = {
        {"the log refuses a commit", test::FullDisk::Refuses::LogWrites, false},
        {"the index can't grow for a new connection", test::FullDisk::Refuses::SharedMemory, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathFor(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".db");
        {
            SqliteDb db;
            openNotes(db, path);
            addNote(db, QStringLiteral("kept"));
            test::waitForTask(db.close());
        }
        auto db = std::make_unique<SqliteDb>();
        if (!c.freshConnection)
            openNotes(*db, path);
        const int refusedBefore = test::FullDisk::refusedWrites();
        disk.setFull(true, c.refuses);
        std::optional<SqliteError> refused;
        try {
            if (c.freshConnection)
                openNotes(*db, path);
            addNote(*db, QStringLiteral("lost"));
        } catch (const SqliteError& error) {
            refused = error;
        }
        ASSERT_TRUE(refused) << "the write was reported as saved";
        EXPECT_GT(test::FullDisk::refusedWrites(), refusedBefore) << "the refusal came from the companion file";
        EXPECT_TRUE(refused->isStorageRefusal()) << refused->what();
        EXPECT_TRUE(durableWriteFailureText(std::make_exception_ptr(*refused)).startsWith(QStringLiteral("Not saved on this device")));
        test::waitForTask(db->close());

        disk.setFull(false);
        db = std::make_unique<SqliteDb>();
        openNotes(*db, path);
        EXPECT_FALSE(db->isReadOnly());
        const SqlRows rows = test::waitForTask(db->query(QStringLiteral("SELECT body FROM notes ORDER BY id")));
        ASSERT_EQ(rows.rows.size(), 1) << "nothing lost, nothing half-written";
        EXPECT_EQ(rows.rows.first().at(0).asText(), QStringLiteral("kept"));
        addNote(*db, QStringLiteral("later"));
        EXPECT_EQ(countRows(*db, QStringLiteral("notes")), 2);
        test::waitForTask(db->close());
    }
}

} // namespace tolvik

namespace tolvik {

// A write-ahead file closed cleanly (its log and shared-memory index gone with it) on a file system
// that is really full at the next start: SQLite can't make the index, so even a read-only open
// can't read. The file still opens for reading, shows what it holds and refuses writes as refused.
// The small disk must hold SQLite's own path, so the test runs again as a child process in a
// private user and mount namespace with a small tmpfs mounted where it looks (no root needed).
TEST(SqliteDbReallyFullDisk, AWriteAheadFileWithNoIndexOnAFullDiskStillOpensForReading)
{
    const QString folder = test::SmallDiskRun::folder();
    if (folder.isEmpty()) {
        const test::SmallDiskRun run(256 * 1024, QStringLiteral("SqliteDbReallyFullDisk.*"));
        if (!run.ran())
            GTEST_SKIP() << "no small file system here: " << run.why().toStdString();
        EXPECT_TRUE(run.passed()) << run.output().toStdString();
        return;
    }
    const QString path = folder + QStringLiteral("/notes.db");
    const auto openNotes = [&path](SqliteDb& db) {
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) {
            c.executeScript(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"));
        };
        test::waitForTask(db.open(path, 1, callbacks));
    };
    {
        SqliteDb db;
        openNotes(db);
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("kept")}));
        test::waitForTask(db.close());
    }
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-shm"))) << "a clean close removes the index";
    ASSERT_TRUE(test::SmallDisk::fillFolder(folder));
    SqliteDb db;
    openNotes(db);
    EXPECT_TRUE(db.isReadOnly());
    const SqlRows rows = test::waitForTask(db.query(QStringLiteral("SELECT body FROM notes")));
    ASSERT_EQ(rows.rows.size(), 1) << "what it holds still shows";
    EXPECT_EQ(rows.rows.first().at(0).asText(), QStringLiteral("kept"));
    bool refused = false;
    try {
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("more")}));
    } catch (const SqliteError& error) {
        refused = error.isStorageRefusal();
    }
    EXPECT_TRUE(refused) << "a write is refused as not saved";
    test::waitForTask(db.close());
}

} // namespace tolvik
