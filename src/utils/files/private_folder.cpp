#include "utils/files/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {

namespace {

// mkdir -p with 0700 for each folder made here; folders already there keep their mode.
bool privateFolderMake(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::stat(encoded.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !privateFolderMake(parent))
        return false;
    return ::mkdir(encoded.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!privateFolderMake(folder))
        return false;
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Only the owner may list or enter it, whoever made it before.
    if ((st.st_mode & 07777) != 0700)
        ::chmod(encoded.constData(), 0700);
    return true;
}

bool makePrivateFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0)
        return false;
    const bool made = ::fchmod(fd, kPrivateFileMode) == 0;
    ::close(fd);
    return made;
}

void keepNewFilesPrivate()
{
    ::umask(077);
}

} // namespace tolvik
