#include "utils/files/private_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {
namespace {

unsigned privateFolderModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A umask that lets group and others read, as most desktops have it.
class OpenUmask
{
public:
    OpenUmask() : _previous(::umask(022)) {}
    ~OpenUmask() { ::umask(_previous); }
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;

private:
    mode_t _previous;
};

TEST(PrivateFolder, MadeFoldersAndAnOpenFolderItselfBecomeTheOwnersAlone)
{
    const OpenUmask umask;
    QTemporaryDir dir;
    // Missing parents are made 0700 too.
    const QString nested = dir.filePath(QStringLiteral("cache/tolvik/chatImageCache"));
    ASSERT_TRUE(makePrivateFolder(nested));
    EXPECT_EQ(privateFolderModeOf(nested), 0700u);
    EXPECT_EQ(privateFolderModeOf(dir.filePath(QStringLiteral("cache/tolvik"))), 0700u);
    EXPECT_EQ(privateFolderModeOf(dir.filePath(QStringLiteral("cache"))), 0700u);

    // A folder an earlier run left open is closed; its open parent is not its business.
    const QString open = dir.filePath(QStringLiteral("open/inner"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("open"))).constData(), 0755), 0);
    ASSERT_TRUE(makePrivateFolder(open));
    EXPECT_EQ(privateFolderModeOf(open), 0700u);
    EXPECT_EQ(privateFolderModeOf(dir.filePath(QStringLiteral("open"))), 0755u);

    // A file where the folder goes, or no path, is no folder.
    const QString file = dir.filePath(QStringLiteral("a-file"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(makePrivateFolder(file));
    EXPECT_FALSE(makePrivateFolder(file + QStringLiteral("/below")));
    EXPECT_FALSE(makePrivateFolder(QString()));
}

TEST(PrivateFolder, AfterKeepNewFilesPrivateEveryFolderAndFileMadeIsTheOwnersAlone)
{
    OpenUmask open;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    keepNewFilesPrivate();
    // The ways the app and its libraries make their data: folders with parents, plain and atomic writes.
    const QString queue = root.filePath(QStringLiteral("data/chat_trace_queue"));
    ASSERT_TRUE(QDir().mkpath(queue));
    QFile plain(queue + QStringLiteral("/report.json"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("{}");
    plain.close();
    QSaveFile saved(root.filePath(QStringLiteral("data/preferences.json")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("{}");
    ASSERT_TRUE(saved.commit());
    const QString visited = root.filePath(QStringLiteral("data/Visited Links"));
    const int fd = ::open(QFile::encodeName(visited).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    QStringList wrong;
    QDirIterator walk(root.filePath(QStringLiteral("data")), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    QStringList seen{root.filePath(QStringLiteral("data"))};
    while (walk.hasNext())
        seen << walk.next();
    for (const QString& path : seen) {
        const unsigned want = QFileInfo(path).isDir() ? 0700u : 0600u;
        if (privateFolderModeOf(path) != want)
            wrong << QStringLiteral("%1 %2").arg(path).arg(privateFolderModeOf(path), 0, 8);
    }
    EXPECT_EQ(seen.size(), 5);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tolvik
