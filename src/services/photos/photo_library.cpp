#include "services/photos/photo_library.h"

#include "utils/async/cpu_pool.h"
#include "utils/prefs/preferences.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>

namespace tolvik {
namespace {

PhotoLibrary*& photoLibraryOverride()
{
    static PhotoLibrary* library = nullptr;
    return library;
}

AssetMediaType photoLibraryTypeOf(const QString& path)
{
    static const QSet<QString> images{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
                                      QStringLiteral("heif"), QStringLiteral("bmp"),  QStringLiteral("tif"),
                                      QStringLiteral("tiff")};
    static const QSet<QString> videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                      QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi")};
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (images.contains(suffix))
        return AssetMediaType::image;
    if (videos.contains(suffix))
        return AssetMediaType::video;
    return AssetMediaType::other;
}

// The assets under `folder`, newest first (ties by path); hidden entries and links skipped.
QList<PhotoAsset> photoLibraryAssetsIn(const QString& folder)
{
    QList<PhotoAsset> assets;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        const AssetMediaType type = photoLibraryTypeOf(info.fileName());
        if (type == AssetMediaType::other)
            continue;
        assets.append(PhotoAsset{info.absoluteFilePath(), type, info.lastModified().toMSecsSinceEpoch()});
    }
    std::sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.id < b.id;
    });
    return assets;
}

QStringList photoLibraryAlbumFolders(const QString& root)
{
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

bool photoLibraryIsInside(const QString& path, const QString& root)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString base = QFileInfo(root).canonicalFilePath();
    return !file.isEmpty() && !base.isEmpty() && file.startsWith(base + QLatin1Char('/'));
}

std::optional<QByteArray> photoLibraryThumbnail(const QString& path, int size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && size > 0)
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

// Read and written from pool threads: each listing is the folder's assets, newest first.
struct PhotoLibrary::ScanCache
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<const QList<PhotoAsset>>> listings;
    quint64 generation = 0;

    // The folder's listing: the kept one while watched, else a fresh scan (kept when watched and
    // nothing changed meanwhile).
    std::shared_ptr<const QList<PhotoAsset>> listing(const QString& folder, bool watched)
    {
        quint64 started = 0;
        if (watched) {
            QMutexLocker lock(&mutex);
            if (auto found = listings.value(folder))
                return found;
            started = generation;
        }
        auto scanned = std::make_shared<const QList<PhotoAsset>>(photoLibraryAssetsIn(folder));
        if (watched) {
            QMutexLocker lock(&mutex);
            if (generation == started)
                listings.insert(folder, scanned);
        }
        return scanned;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        listings.clear();
        ++generation;
    }
};

PhotoLibrary::PhotoLibrary(QString root) : _root(std::move(root)), _scans(std::make_shared<ScanCache>())
{
    if (_root.isEmpty())
        _root = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

PhotoLibrary::~PhotoLibrary() = default;

QCoro::Task<PhotoAccess> PhotoLibrary::request()
{
    co_return status();
}

QCoro::Task<QList<PhotoCategory>> PhotoLibrary::categories()
{
    const QString root = _root;
    auto scan = runOnPool([root] {
        QList<PhotoCategory> found;
        for (const QString& name : photoLibraryAlbumFolders(root)) {
            const QList<PhotoAsset> assets = photoLibraryAssetsIn(root + QLatin1Char('/') + name);
            if (assets.isEmpty())
                continue;
            found.append(PhotoCategory{name, name, int(assets.size()), assets.first()});
        }
        return found;
    });
    co_return co_await std::move(scan);
}

QCoro::Task<QList<PhotoAsset>> PhotoLibrary::page(std::optional<QString> categoryId, int pageNumber)
{
    const QString root = _root;
    const std::shared_ptr<ScanCache> scans = _scans;
    const bool watched = isWatching();
    auto scan = runOnPool([root, categoryId, pageNumber, scans, watched] {
        QString folder = root;
        if (categoryId) {
            // Only a direct sub-folder is an album: no path tricks through the id.
            if (!photoLibraryAlbumFolders(root).contains(*categoryId))
                return QList<PhotoAsset>{};
            folder = root + QLatin1Char('/') + *categoryId;
        }
        if (pageNumber < 0)
            return QList<PhotoAsset>{};
        // Later pages of a watched folder page through the kept listing instead of scanning again.
        const std::shared_ptr<const QList<PhotoAsset>> assets = scans->listing(folder, watched);
        return assets->mid(qsizetype(pageNumber) * kPageSize, kPageSize);
    });
    co_return co_await std::move(scan);
}

QCoro::Task<std::optional<QByteArray>> PhotoLibrary::thumbnail(PhotoAsset asset, int size)
{
    const QString root = _root;
    auto making = runOnPool([root, asset, size]() -> std::optional<QByteArray> {
        if (!photoLibraryIsInside(asset.id, root))
            return std::nullopt;
        return photoLibraryThumbnail(asset.id, size);
    });
    co_return co_await std::move(making);
}

void PhotoLibrary::addChangeListener(const void* key, std::function<void()> listener)
{
    if (_listeners.contains(key))
        return;
    _listeners.insert(key, std::move(listener));
    if (!_watcher) {
        _watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(_watcher.get(), &QFileSystemWatcher::directoryChanged, _watcher.get(), [this] {
            _scans->clear();
            watchFolders();
            notifyChanged();
        });
        watchFolders();
    }
}

void PhotoLibrary::removeChangeListener(const void* key)
{
    _listeners.remove(key);
    if (_listeners.isEmpty()) {
        _watcher.reset();
        // Unwatched, a kept listing could go stale.
        _scans->clear();
    }
}

void PhotoLibrary::watchFolders()
{
    if (!_watcher || !QFileInfo(_root).isDir())
        return;
    QStringList folders{_root};
    QDirIterator it(_root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    const QStringList watched = _watcher->directories();
    QStringList added;
    for (const QString& folder : folders) {
        if (!watched.contains(folder))
            added.append(folder);
    }
    if (!added.isEmpty())
        _watcher->addPaths(added);
}

void PhotoLibrary::notifyChanged()
{
    // A listener may remove itself (or others) while being told.
    const QList<std::function<void()>> listeners = _listeners.values();
    for (const auto& listener : listeners)
        listener();
}

PhotoLibrary& PhotoLibrary::instance()
{
    static PhotoLibrary* pictures = new PhotoLibrary();
    if (PhotoLibrary* library = photoLibraryOverride())
        return *library;
    return *pictures;
}

void PhotoLibrary::setInstanceForTesting(PhotoLibrary* library)
{
    photoLibraryOverride() = library;
}

QString PhotoCategorySelection::key(const QString& ownerId)
{
    return QStringLiteral("library_photos_categories_v1_") + ownerId;
}

std::optional<QSet<QString>> PhotoCategorySelection::read(const QString& ownerId, Preferences* prefs)
{
    Preferences& store = prefs ? *prefs : Preferences::instance();
    const std::optional<QStringList> ids = store.getStringList(key(ownerId));
    if (!ids)
        return std::nullopt;
    return QSet<QString>(ids->begin(), ids->end());
}

void PhotoCategorySelection::write(const QString& ownerId, const QSet<QString>& ids, Preferences* prefs)
{
    Preferences& store = prefs ? *prefs : Preferences::instance();
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    store.setStringList(key(ownerId), sorted);
}

} // namespace tolvik
