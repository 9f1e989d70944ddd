#include "utils/paths/file_guards.h"

#include "utils/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvik {

TOLVIK_LOGGING_CATEGORY(lcFileGuards, "files.guard")

namespace {

bool fileGuardIsInside(const QString& canonicalPath, const QStringList& canonicalRoots)
{
    for (const QString& root : canonicalRoots) {
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (canonicalPath.size() > prefix.size() && canonicalPath.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

bool isSafeFileName(QStringView name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QString> userFolderName(const QString& userId)
{
    if (!isSafeFileName(userId))
        return std::nullopt;
    return userId;
}

bool removeInside(const QString& path, const QStringList& allowedRoots)
{
    QStringList roots;
    for (const QString& root : allowedRoots) {
        const QString canonical = QFileInfo(root).canonicalFilePath();
        if (!canonical.isEmpty())
            roots.append(canonical);
    }
    const QFileInfo entry(path);
    const QString target = entry.canonicalFilePath();
    if (target.isEmpty())
        return false; // missing
    // A link is checked twice: where it sits and what it points to.
    QString location = target;
    if (entry.isSymLink()) {
        const QString folder = QFileInfo(entry.absolutePath()).canonicalFilePath();
        location = folder + QLatin1Char('/') + entry.fileName();
    }
    if (!fileGuardIsInside(location, roots) || !fileGuardIsInside(target, roots)) {
        qCWarning(lcFileGuards) << "refused to delete outside the allowed folders:" << path;
        return false;
    }

    const QFileInfo resolved(target);
    bool removed = false;
    if (resolved.isDir())
        removed = QDir(target).removeRecursively();
    else
        removed = QFile::remove(target);
    // A link whose target was removed would be left dangling.
    if (removed && entry.isSymLink())
        QFile::remove(location);
    return removed;
}

} // namespace tolvik
