#include "database/sqlite_test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace tolvik {

namespace {

unsigned sqliteFileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return unsigned(st.st_mode & 07777);
}

// A umask that would make files 0644 and folders 0755, for the test's length.
class OpenUmask
{
public:
    OpenUmask() : _was(::umask(022)) {}
    ~OpenUmask() { ::umask(_was); }

private:
    mode_t _was;
};

class SqlitePrivateFiles : public test::SqliteDbTest
{
};

} // namespace

// A database holds a person's data: its file and the WAL beside it are 0600 from the start, a
// folder made for it 0700, and files an older build left 0644 are closed up when opened.
TEST_F(SqlitePrivateFiles, DatabaseFilesAreTheOwnersAlone)
{
    OpenUmask umask;
    const QString path = pathFor(QStringLiteral("made/here/notes.db"));
    {
        SqliteDb db;
        openNotes(db, path);
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("secret")}));
        EXPECT_EQ(sqliteFileMode(path), 0600u);
        if (QFile::exists(path + QStringLiteral("-wal")))
            EXPECT_EQ(sqliteFileMode(path + QStringLiteral("-wal")), 0600u);
        EXPECT_EQ(sqliteFileMode(pathFor(QStringLiteral("made/here"))), 0700u);
        EXPECT_EQ(sqliteFileMode(pathFor(QStringLiteral("made"))), 0700u);
        test::waitForTask(db.close());
    }

    const QString older = pathFor(QStringLiteral("older.db"));
    {
        SqliteDb db;
        openNotes(db, older);
        test::waitForTask(db.close());
    }
    ASSERT_TRUE(QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ReadOther));
    ASSERT_EQ(sqliteFileMode(older), 0644u);
    SqliteDb reopened;
    openNotes(reopened, older);
    EXPECT_EQ(sqliteFileMode(older), 0600u);
    test::waitForTask(reopened.close());
}

} // namespace tolvik
