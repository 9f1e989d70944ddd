#include "database/sqlite_test_support.h"
#include "support/full_disk.h"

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

} // namespace tolvik
