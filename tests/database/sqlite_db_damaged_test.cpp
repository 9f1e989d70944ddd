#include "database/sqlite_test_support.h"

#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace tolvik {

namespace {

QByteArray damagedDbBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QByteArray damagedDbRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void damagedDbWrite(const QString& path, const QByteArray& bytes, qint64 at = -1)
{
    QFile file(path);
    ASSERT_TRUE(file.open(at < 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite));
    if (at >= 0)
        file.seek(at);
    file.write(bytes);
}

} // namespace

class SqliteDbDamaged : public test::SqliteDbTest
{
protected:
    qint64 countNotes(SqliteDb& db)
    {
        return test::waitForTask(db.query(QStringLiteral("SELECT count(*) FROM notes"))).rows.first().at(0).asInt64().value_or(-1);
    }

    void addNote(SqliteDb& db, const QString& body)
    {
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {body}));
    }
};

TEST_F(SqliteDbDamaged, AFileOfGarbageIsSetAsideWithItsJournalsOnceAndMadeAgain)
{
    const QString neighbour = pathFor(QStringLiteral("other.db"));
    {
        SqliteDb db;
        openNotes(db, neighbour);
        addNote(db, QStringLiteral("kept"));
        test::waitForTask(db.close());
    }
    const QByteArray neighbourBytes = damagedDbRead(neighbour);

    const QString path = pathFor(QStringLiteral("notes.db"));
    const QByteArray garbage = damagedDbBytes(64 * 1024, 7);
    const QByteArray staleLog = damagedDbBytes(8 * 1024, 8);
    damagedDbWrite(path, garbage);
    damagedDbWrite(path + QStringLiteral("-wal"), staleLog);
    damagedDbWrite(path + QStringLiteral("-shm"), damagedDbBytes(32 * 1024, 9));
    // What an earlier damage left: replaced, not piled up.
    damagedDbWrite(path + QStringLiteral(".corrupt"), "older damage");

    {
        SqliteDb db;
        openNotes(db, path);
        EXPECT_EQ(countNotes(db), 0);
        addNote(db, QStringLiteral("new"));
        test::waitForTask(db.close());
    }
    EXPECT_EQ(damagedDbRead(path + QStringLiteral(".corrupt")), garbage);
    EXPECT_EQ(damagedDbRead(path + QStringLiteral(".corrupt-wal")), staleLog);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".corrupt-shm")));
    EXPECT_NE(damagedDbRead(path + QStringLiteral("-wal")), staleLog);

    // The new file is sound: opened again, nothing more is set aside.
    {
        SqliteDb db;
        openNotes(db, path);
        EXPECT_EQ(countNotes(db), 1);
        test::waitForTask(db.close());
    }
    EXPECT_EQ(damagedDbRead(path + QStringLiteral(".corrupt")), garbage);

    EXPECT_EQ(damagedDbRead(neighbour), neighbourBytes);
    EXPECT_FALSE(QFile::exists(neighbour + QStringLiteral(".corrupt")));
}

TEST_F(SqliteDbDamaged, ADamagedSchemaPageIsSetAsideAtOpen)
{
    const QString path = pathFor(QStringLiteral("notes.db"));
    {
        SqliteDb db;
        openNotes(db, path);
        for (int i = 0; i < 50; ++i)
            addNote(db, QStringLiteral("note %1").arg(i));
        test::waitForTask(db.close());
    }
    // The header stays valid (same version, so no schema step runs); the page
    // that lists the tables does not.
    const QByteArray before = damagedDbRead(path);
    damagedDbWrite(path, damagedDbBytes(4096 - 100, 11), 100);
    const QByteArray damaged = damagedDbRead(path);
    ASSERT_NE(damaged, before);

    SqliteDb db;
    openNotes(db, path);
    EXPECT_EQ(countNotes(db), 0);
    EXPECT_EQ(damagedDbRead(path + QStringLiteral(".corrupt")), damaged);
}

TEST_F(SqliteDbDamaged, OtherOpenFailuresLeaveTheFileInPlace)
{
    const QString path = pathFor(QStringLiteral("notes.db"));
    {
        SqliteDb db;
        openNotes(db, path);
        addNote(db, QStringLiteral("kept"));
        test::waitForTask(db.close());
    }
    // No upgrade step, and an upgrade step that fails.
    SqliteDb stepless;
    EXPECT_THROW(test::waitForTask(stepless.open(path, 2)), SqliteError);
    SqliteOpenCallbacks failing;
    failing.onUpgrade = [](SqliteConnection&, int, int) { throw SqliteError(SQLITE_FULL, SQLITE_FULL, QStringLiteral("full")); };
    SqliteDb upgrading;
    EXPECT_THROW(test::waitForTask(upgrading.open(path, 2, failing)), SqliteError);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".corrupt")));
    SqliteDb db;
    openNotes(db, path);
    EXPECT_EQ(countNotes(db), 1);
}

} // namespace tolvik
