#include "services/media/download_save_service.h"

#include "utils/files/plain_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace tolvik {

namespace {

QString downloadSaveCandidate(const QString& name, int n)
{
    return n == 0 ? name : plainFileName(name, name, QStringLiteral(" (%1)").arg(n));
}

} // namespace

DownloadSaveService& DownloadSaveService::instance()
{
    static DownloadSaveService service;
    return service;
}

QString DownloadSaveService::targetFolder(QString* location) const
{
    const QString downloads = _options.downloadsFolder
        ? *_options.downloadsFolder
        : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) {
        if (location)
            *location = QStringLiteral("Downloads");
        return downloads;
    }
    const QString documents = _options.documentsFolder
        ? *_options.documentsFolder
        : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/documents");
    if (documents.isEmpty() || !QDir().mkpath(documents))
        throw std::runtime_error("no folder to save into");
    if (location)
        *location = QStringLiteral("App Documents folder");
    return documents;
}

QString DownloadSaveService::freeFilePath(const QString& folder, const QString& fileName)
{
    for (int n = 0;; ++n) {
        const QString candidate = folder + QLatin1Char('/') + downloadSaveCandidate(fileName, n);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

SavedFile DownloadSaveService::save(const QByteArray& bytes, const QString& cleanedName) const
{
    QString location;
    const QString folder = targetFolder(&location);
    for (int n = 0;; ++n) {
        const QString candidate = folder + QLatin1Char('/') + downloadSaveCandidate(cleanedName, n);
        QFile file(candidate);
        // Created exclusively: a name taken meanwhile moves on instead of being replaced.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
                continue;
            throw std::runtime_error("cannot create " + candidate.toStdString() + ": " + file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString error = file.errorString();
            file.close();
            file.remove();
            throw std::runtime_error("cannot write " + candidate.toStdString() + ": " + error.toStdString());
        }
        file.close();
        return SavedFile{candidate, location, cleanedName};
    }
}

SavedFile DownloadSaveService::saveBytes(const QByteArray& bytes, const QString& fileName) const
{
    return save(bytes, plainFileName(fileName, QStringLiteral("file")));
}

SavedFile DownloadSaveService::saveToGallery(const QByteArray& bytes, const QString& fileName, bool isVideo) const
{
    return save(bytes, plainFileName(fileName, isVideo ? QStringLiteral("video.mp4") : QStringLiteral("photo.jpg")));
}

} // namespace tolvik
