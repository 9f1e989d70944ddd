#include "utils/files/temp_files.h"

#include "utils/files/plain_file_name.h"
#include "utils/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {
namespace {

constexpr qint64 kTempFilesMaxAgeSeconds = 604800; // seven days

void tempFilesLogNotRemoved(const QString& what)
{
    debugTagged(u"temporary file", QStringLiteral("not removed: ") + what);
}

QString tempFilesErrno(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void tempFilesThrow(const QString& message)
{
    throw TemporaryFileError(message.toStdString());
}

qint64 tempFilesMtimeMicros(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec) / 1000;
}

bool tempFilesLstat(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The entries of a folder, without "." and "..". False when it cannot be read.
bool tempFilesList(const QString& folder, QStringList& names, int& error)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        error = errno;
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    return true;
}

// mkdir -p, with mode 0700 for every folder it creates.
void tempFilesMakeFolders(const QString& path)
{
    struct stat st {};
    if (tempFilesLstat(path, st))
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        tempFilesMakeFolders(parent);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        tempFilesThrow(QStringLiteral("Cannot create ") + tempFilesErrno(path, errno));
}

// Creates the folder when missing and makes sure it is a real folder of this
// user, never a link someone planted or another user's folder, and private.
void tempFilesEnsureFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    tempFilesMakeFolders(path);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        tempFilesThrow(QStringLiteral("Cannot read ") + tempFilesErrno(path, errno));
    if (S_ISLNK(st.st_mode))
        tempFilesThrow(QStringLiteral("Refusing a symbolic link as the temporary folder: ") + path);
    if (!S_ISDIR(st.st_mode))
        tempFilesThrow(QStringLiteral("Not a folder: ") + path);
    if (st.st_uid != ::geteuid())
        tempFilesThrow(QStringLiteral("Refusing a folder owned by another user: ") + path);
    if ((st.st_mode & 07777) != 0700 && ::chmod(encoded.constData(), 0700) != 0)
        tempFilesThrow(QStringLiteral("Cannot make private ") + tempFilesErrno(path, errno));
}

} // namespace

QString temporaryFilesFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        return cache + QStringLiteral("/tolvik/tolvik_files");
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/tolvik_files");
    return {};
}

QString newTemporaryFile(const QString& name, const QString& fallback, const QString& folder)
{
    if (folder.isEmpty())
        throw TemporaryFileError("No private folder for temporary files");
    tempFilesEnsureFolder(folder);
    // mkdtemp picks a fresh name and creates the folder 0700 in one step.
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/file_XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        tempFilesThrow(QStringLiteral("Cannot create a folder in ") + tempFilesErrno(folder, errno));
    return QFile::decodeName(pattern) + QLatin1Char('/') + plainFileName(name, fallback);
}

void deleteTemporaryFile(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    const QString subFolder = file.absolutePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    struct stat subStat {};
    const bool inside = !root.isEmpty() && QFileInfo(subFolder).fileName().startsWith(QLatin1String("file_"))
        && QFileInfo(QFileInfo(subFolder).absolutePath()).canonicalFilePath() == root
        && tempFilesLstat(subFolder, subStat) && S_ISDIR(subStat.st_mode);
    if (!inside) {
        tempFilesLogNotRemoved(path + QStringLiteral(": not in a temporary folder"));
        return;
    }

    struct stat st {};
    if (tempFilesLstat(path, st) && ::unlink(QFile::encodeName(path).constData()) != 0) {
        tempFilesLogNotRemoved(tempFilesErrno(path, errno));
        return;
    }
    if (::rmdir(QFile::encodeName(subFolder).constData()) != 0)
        tempFilesLogNotRemoved(tempFilesErrno(subFolder, errno));
}

void pruneTemporaryFiles(Instant now, const QString& folder)
{
    struct stat rootStat {};
    if (folder.isEmpty() || !tempFilesLstat(folder, rootStat))
        return;
    if (!S_ISDIR(rootStat.st_mode)) {
        tempFilesLogNotRemoved(folder + QStringLiteral(": not a folder"));
        return;
    }
    const qint64 limit = now.micros() - kTempFilesMaxAgeSeconds * 1000000;

    QStringList subFolders;
    int error = 0;
    if (!tempFilesList(folder, subFolders, error)) {
        tempFilesLogNotRemoved(tempFilesErrno(folder, error));
        return;
    }
    for (const QString& name : subFolders) {
        const QString subFolder = folder + QLatin1Char('/') + name;
        struct stat st {};
        if (!tempFilesLstat(subFolder, st)) {
            tempFilesLogNotRemoved(tempFilesErrno(subFolder, errno));
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue; // plain files and links stay

        bool recent = tempFilesMtimeMicros(st) >= limit;
        QStringList entries;
        if (!tempFilesList(subFolder, entries, error)) {
            tempFilesLogNotRemoved(tempFilesErrno(subFolder, error));
            continue;
        }
        std::vector<std::pair<QString, bool>> files; // path, is a folder
        bool failed = false;
        for (const QString& entry : entries) {
            const QString entryPath = subFolder + QLatin1Char('/') + entry;
            struct stat entryStat {};
            if (!tempFilesLstat(entryPath, entryStat)) {
                tempFilesLogNotRemoved(tempFilesErrno(entryPath, errno));
                failed = true;
                break;
            }
            recent = recent || tempFilesMtimeMicros(entryStat) >= limit;
            files.emplace_back(entryPath, S_ISDIR(entryStat.st_mode));
        }
        if (failed || recent)
            continue;

        for (const auto& [entryPath, isFolder] : files) {
            // Only files are removed; a folder inside makes rmdir below fail, and that is logged.
            if (!isFolder && ::unlink(QFile::encodeName(entryPath).constData()) != 0) {
                tempFilesLogNotRemoved(tempFilesErrno(entryPath, errno));
                failed = true;
                break;
            }
        }
        if (!failed && ::rmdir(QFile::encodeName(subFolder).constData()) != 0)
            tempFilesLogNotRemoved(tempFilesErrno(subFolder, errno));
    }
}

} // namespace tolvik
