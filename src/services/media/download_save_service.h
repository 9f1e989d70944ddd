#pragma once

#include "models/common/saved_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvik {

// Writes downloaded bytes into a folder the user sees, never over a file that
// is already there: each candidate name is created exclusively, and a clash
// moves on to the next " (n)" name, also when two saves run at once.
class DownloadSaveService
{
public:
    using Options = DownloadSaveServiceOptions;

    DownloadSaveService() = default;
    explicit DownloadSaveService(Options options) : _options(std::move(options)) {}
    static DownloadSaveService& instance();

    // Throws when no folder can be made or the file cannot be written.
    SavedFile saveBytes(const QByteArray& bytes, const QString& fileName) const;
    // The same, with "video.mp4" or "photo.jpg" when the name cleans to nothing.
    SavedFile saveToGallery(const QByteArray& bytes, const QString& fileName, bool isVideo) const;
    static bool photoLibraryAddAccess() { return true; }
    // The first path in the folder that no file occupies (a check only: saves
    // create exclusively instead).
    static QString freeFilePath(const QString& folder, const QString& fileName);

    // The Downloads folder when there is one, else the app's documents folder.
    QString targetFolder(QString* location) const;

private:
    SavedFile save(const QByteArray& bytes, const QString& cleanedName) const;
    Options _options;
};

} // namespace tolvik
