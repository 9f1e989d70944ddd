#pragma once

#include "models/photos/photo_category.h"
#include "models/photos/photo_pages.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppEmptyState;
class AppSpinner;
class FilterPillRow;
class LimitedPhotoAccessBanner;
class PhotoAccessIntro;
class PhotoCategoryChooser;
class PhotoLibraryNotifier;
class StateContainer;

// The assets of one album (or of everything the app may see), newest first, in square cells
// at most 120 wide: pages of 60 asked for while the end is nearer than 600 points, thumbnails
// made at 300 off the window's thread and kept for the grid's life.
class PhotoAssetGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCellMaxWidth = 120;
    static constexpr int kGap = 4;
    static constexpr int kThumbnailSize = 300;
    static constexpr int kPrefetchDistance = 600;

    // `library` must outlive the grid.
    PhotoAssetGrid(PhotoPages& library, std::optional<QString> albumId, QString emptyText, QWidget* parent = nullptr);
    ~PhotoAssetGrid() override;

    const std::optional<QString>& albumId() const { return _albumId; }
    const QList<PhotoAsset>& assets() const { return _assets; }
    int nextPage() const { return _nextPage; }
    bool isLoading() const { return _loading; }
    bool reachedEnd() const { return _done; }
    bool showsSpinner() const;
    // The empty text while it shows, else empty.
    QString shownEmptyText() const;
    int thumbnailCount() const { return int(_thumbnails.size()); }
    QScrollArea* scrollArea() const { return _scroll; }

    // Asks for the next page unless one is under way or the end was reached.
    void loadMore();

private:
    class Canvas;
    [[nodiscard]] QCoro::Task<void> fetchPage();
    [[nodiscard]] QCoro::Task<void> fetchThumbnail(PhotoAsset asset);
    void render();
    void nearEnd();

    PhotoPages& _library;
    std::optional<QString> _albumId;
    QList<PhotoAsset> _assets;
    QHash<QString, QImage> _thumbnails;
    QSet<QString> _asked;
    int _nextPage = 0;
    bool _loading = false;
    bool _done = false;
    QVBoxLayout* _column = nullptr;
    QScrollArea* _scroll = nullptr;
    Canvas* _canvas = nullptr;
    AppSpinner* _spinner = nullptr;
    AppEmptyState* _empty = nullptr;
};

// The header controls of the photos view: "Manage photo access" while albums show.
QList<QWidget*> libraryPhotosHeaderActions(StateContainer& state);

// The computer's photos in the Library: by the access there is, the introduction, a message,
// the limited banner over a grid, the album chooser, or the chosen albums' pills over the grid
// of the picked one.
class LibraryPhotosView : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryPhotosView(StateContainer& state, QWidget* parent = nullptr);
    ~LibraryPhotosView() override;

    // What shows: "loading", "failed", "intro", "denied", "restricted", "limited", "chooser",
    // "none" (no album chosen) or "albums".
    const QString& bodyKind() const { return _kind; }
    PhotoAccessIntro* intro() const;
    PhotoCategoryChooser* chooser() const;
    LimitedPhotoAccessBanner* banner() const;
    PhotoAssetGrid* grid() const;
    FilterPillRow* albumPills() const;
    // The message body's empty state ("Couldn't read your photos", "No albums chosen"...).
    AppEmptyState* emptyState() const;

Q_SIGNALS:
    // libraryPhotosHeaderActions would now give another answer.
    void headerActionsChanged();

private:
    void bindHolder();
    void render();
    void renderBody();
    void showBody(QWidget* body, QString kind, QString identity);
    QWidget* messageBody(const QString& title, const QString& message, const QString& action,
                         std::function<void()> onAction);
    QWidget* albumsBody(const QList<PhotoCategory>& visible);
    PhotoLibraryNotifier& holder() const;

    QPointer<StateContainer> _state;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    QString _kind;
    QString _identity;
    std::optional<QString> _pickedAlbum;
    QPointer<PhotoAccessIntro> _intro;
    QPointer<PhotoCategoryChooser> _chooser;
    QPointer<LimitedPhotoAccessBanner> _banner;
    QPointer<PhotoAssetGrid> _grid;
    QPointer<FilterPillRow> _pills;
    QPointer<AppEmptyState> _empty;
    const QObject* _bound = nullptr;
    bool _offersManage = false;
};

} // namespace tolvik
