#pragma once

#include "models/photos/photo_asset.h"
#include "models/photos/photo_category.h"
#include "models/photos/photo_pages.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace tolvik {

class Preferences;

// The computer's photo library: on Linux the user's Pictures folder, its
// sub-folders the albums, images and videos its assets, newest first by
// modification time. Access is always granted. Tests point it at a folder of
// their own or install a fake.
class PhotoLibrary : public PhotoPages
{
public:
    // Empty: the XDG Pictures folder.
    explicit PhotoLibrary(QString root = {});
    ~PhotoLibrary() override;
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const QString& root() const { return _root; }

    virtual PhotoAccess status() const { return PhotoAccess::full; }
    [[nodiscard]] virtual QCoro::Task<PhotoAccess> request();
    // The non-empty albums, by name.
    [[nodiscard]] virtual QCoro::Task<QList<PhotoCategory>> categories();
    [[nodiscard]] QCoro::Task<QList<PhotoAsset>> page(std::optional<QString> categoryId, int pageNumber) override;
    // None also for a file outside the library.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoAsset asset, int size) override;

    // One registration per key; change notifications run while any listener is registered.
    void addChangeListener(const void* key, std::function<void()> listener);
    void removeChangeListener(const void* key);
    bool isWatching() const { return _watcher != nullptr; }

    static PhotoLibrary& instance();
    // Null restores the default.
    static void setInstanceForTesting(PhotoLibrary* library);

    // Listings kept while the folders are watched (a change empties them).
    struct ScanCache;

private:
    void watchFolders();
    void notifyChanged();

    QString _root;
    std::shared_ptr<ScanCache> _scans;
    QMap<const void*, std::function<void()>> _listeners;
    std::unique_ptr<QFileSystemWatcher> _watcher;
};

// Which categories the user chose to show, per user, in the preferences.
class PhotoCategorySelection
{
public:
    PhotoCategorySelection() = delete;
    static QString key(const QString& ownerId);
    // None when the user never chose.
    static std::optional<QSet<QString>> read(const QString& ownerId, Preferences* prefs = nullptr);
    static void write(const QString& ownerId, const QSet<QString>& ids, Preferences* prefs = nullptr);
};

} // namespace tolvik
