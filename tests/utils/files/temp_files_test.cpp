#include "utils/files/temp_files.h"

#include "utils/logging/logging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {
namespace {

// Collects the "[temporary file]" lines written while alive.
class TempFilesLog
{
public:
    TempFilesLog()
    {
        current() = this;
        configureLogging(false);
        _previous = qInstallMessageHandler(&TempFilesLog::handle);
    }
    ~TempFilesLog()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    QStringList lines;

private:
    static TempFilesLog*& current()
    {
        static TempFilesLog* active = nullptr;
        return active;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current() && message.startsWith(QLatin1String("[temporary file] ")))
            current()->lines.append(message);
    }
    QtMessageHandler _previous = nullptr;
};

unsigned tempFilesModeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void tempFilesWrite(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// Sets the modification time of a path (never following a link).
void tempFilesSetMtime(const QString& path, Instant when)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(when.seconds());
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

} // namespace

TEST(TemporaryFiles, EachFileGetsItsOwnPrivateFolderInTheUsersCache)
{
    const QString folder = temporaryFilesFolder();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    EXPECT_EQ(folder, cache + QStringLiteral("/tolvik/tolvik_files"));

    const QString first = newTemporaryFile(QStringLiteral("Q3 report: final?.pdf"), QStringLiteral("report"));
    const QString second = newTemporaryFile(QStringLiteral("Q3 report: final?.pdf"), QStringLiteral("report"));
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), QStringLiteral("Q3 report_ final_.pdf"));
        EXPECT_FALSE(info.exists());
        EXPECT_TRUE(QFileInfo(info.absolutePath()).isDir());
        EXPECT_TRUE(QFileInfo(info.absolutePath()).fileName().startsWith(QLatin1String("file_")));
        EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), folder);
        EXPECT_EQ(tempFilesModeOf(info.absolutePath()), 0700u);
    }
    EXPECT_EQ(tempFilesModeOf(folder), 0700u);
    const QString unnamed = newTemporaryFile(QString(), QStringLiteral("fallback.txt"));
    EXPECT_EQ(QFileInfo(unnamed).fileName(), QStringLiteral("fallback.txt"));

    for (const QString& path : {first, second, unnamed}) {
        deleteTemporaryFile(path);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
    }
}

TEST(TemporaryFiles, RefusesALinkAndTightensAnOpenFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());

    // A link planted where the folder should be is refused, and nothing lands at its target.
    const QString target = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString linked = root.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(target, linked));
    EXPECT_THROW(newTemporaryFile(QStringLiteral("a.txt"), QStringLiteral("f"), linked), TemporaryFileError);
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));

    // A plain file in the way is no folder.
    const QString plain = root.filePath(QStringLiteral("plain"));
    tempFilesWrite(plain);
    EXPECT_THROW(newTemporaryFile(QStringLiteral("a.txt"), QStringLiteral("f"), plain), TemporaryFileError);

    // A folder of ours that others could read becomes private.
    const QString open = root.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    newTemporaryFile(QStringLiteral("a.txt"), QStringLiteral("f"), open);
    EXPECT_EQ(tempFilesModeOf(open), 0700u);

    // Missing parents are created private too.
    const QString nested = root.filePath(QStringLiteral("new/deeper/files"));
    newTemporaryFile(QStringLiteral("a.txt"), QStringLiteral("f"), nested);
    EXPECT_EQ(tempFilesModeOf(root.filePath(QStringLiteral("new"))), 0700u);
    EXPECT_EQ(tempFilesModeOf(nested), 0700u);
}

TEST(TemporaryFiles, DeleteRemovesTheFileAndItsFolderOnlyInsideTheFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("files"));
    TempFilesLog log;

    const QString written = newTemporaryFile(QStringLiteral("a.txt"), QStringLiteral("f"), folder);
    tempFilesWrite(written);
    deleteTemporaryFile(written, folder);
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(written).absolutePath()));

    // Never written: the empty folder still goes.
    const QString unused = newTemporaryFile(QStringLiteral("b.txt"), QStringLiteral("f"), folder);
    deleteTemporaryFile(unused, folder);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(unused).absolutePath()));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();

    // Something else in the folder keeps it; the error is logged, not thrown.
    const QString shared = newTemporaryFile(QStringLiteral("c.txt"), QStringLiteral("f"), folder);
    tempFilesWrite(shared);
    const QString sibling = QFileInfo(shared).absolutePath() + QStringLiteral("/other.txt");
    tempFilesWrite(sibling);
    deleteTemporaryFile(shared, folder);
    EXPECT_FALSE(QFileInfo::exists(shared));
    EXPECT_TRUE(QFileInfo::exists(sibling));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QLatin1String("[temporary file] not removed: "))) << log.lines[0].toStdString();

    // A path outside the temporary folder is left alone.
    const QString outside = root.filePath(QStringLiteral("mine/keep.txt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(outside).absolutePath()));
    tempFilesWrite(outside);
    deleteTemporaryFile(outside, folder);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(log.lines.size(), 2);
}

TEST(TemporaryFiles, PruneRemovesOnlyFoldersUntouchedForSevenDays)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("files"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const Instant now = Instant::fromSeconds(1800000000);
    const Instant old = Instant::fromSeconds(now.seconds() - 8 * 86400);
    const Instant limit = Instant::fromSeconds(now.seconds() - 7 * 86400);
    TempFilesLog log;

    // Makes folder/<name> holding `files`, the files at `filesTime`, the folder at `folderTime`.
    const auto make = [&](const QString& name, const QStringList& files, Instant filesTime, Instant folderTime) {
        const QString sub = folder + QLatin1Char('/') + name;
        QDir().mkpath(sub);
        for (const QString& file : files) {
            tempFilesWrite(sub + QLatin1Char('/') + file);
            tempFilesSetMtime(sub + QLatin1Char('/') + file, filesTime);
        }
        tempFilesSetMtime(sub, folderTime);
        return sub;
    };
    const QString stale = make(QStringLiteral("file_stale"), {QStringLiteral("a.pdf"), QStringLiteral("b")}, old, old);
    const QString emptyStale = make(QStringLiteral("file_empty"), {}, old, old);
    const QString recentFile = make(QStringLiteral("file_recent_file"), {QStringLiteral("a"), QStringLiteral("b")}, old, old);
    tempFilesSetMtime(recentFile + QStringLiteral("/b"), limit); // exactly at the limit counts as recent
    tempFilesSetMtime(recentFile, old);
    const QString recentFolder = make(QStringLiteral("file_recent_folder"), {QStringLiteral("a")}, old, now);

    // A folder inside cannot be removed: logged, and the walk goes on.
    const QString nested = make(QStringLiteral("file_nested"), {QStringLiteral("a")}, old, old);
    QDir().mkpath(nested + QStringLiteral("/inner"));
    tempFilesSetMtime(nested + QStringLiteral("/inner"), old);
    tempFilesSetMtime(nested, old);

    // Plain files and links in the folder are not followed or touched.
    const QString looseFile = folder + QStringLiteral("/loose.txt");
    tempFilesWrite(looseFile);
    tempFilesSetMtime(looseFile, old);
    const QString outside = root.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    tempFilesWrite(outside + QStringLiteral("/keep.txt"));
    tempFilesSetMtime(outside + QStringLiteral("/keep.txt"), old);
    tempFilesSetMtime(outside, old);
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/file_link")));
    tempFilesSetMtime(folder + QStringLiteral("/file_link"), old);

    pruneTemporaryFiles(now, folder);

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(emptyStale));
    EXPECT_TRUE(QFileInfo::exists(recentFile + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo::exists(recentFolder + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo::exists(nested + QStringLiteral("/inner")));
    EXPECT_FALSE(QFileInfo::exists(nested + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo::exists(looseFile));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/file_link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines[0].contains(QLatin1String("file_nested")));

    // A missing folder is nothing to do.
    pruneTemporaryFiles(now, root.filePath(QStringLiteral("missing")));
    EXPECT_EQ(log.lines.size(), 1);
}

} // namespace tolvik
