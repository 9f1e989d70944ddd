#include "galleries/documents/library_media_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/library/photo_library_notifier.h"
#include "providers/state/state_container.h"
#include "screens/library/library_photos_view.h"
#include "screens/library/library_recordings_view.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "services/photos/photo_library.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// Time stands at noon, 30 December 2026.
class MediaGalleryClock final : public Clock
{
public:
    Instant now() const override { return Instant::fromSeconds(1798632000); }
    qint64 monotonicMicros() const override { return 0; }
};

// A Pictures folder whose access the gallery picks.
class MediaGalleryPhotos final : public PhotoLibrary
{
public:
    MediaGalleryPhotos(QString root, PhotoAccess access) : PhotoLibrary(std::move(root)), _access(access) {}
    PhotoAccess status() const override { return _access; }

private:
    PhotoAccess _access;
};

// The recordings level as fixed rows, or nothing.
class MediaGalleryLibrary final : public LibraryTreeService
{
public:
    MediaGalleryLibrary(const Clock& clock, bool empty)
        : LibraryTreeService(BackendJsonClient::signedOut(), clock), _empty(empty)
    {
    }
    QCoro::Task<LibraryPage> tree(LibraryLens, int, std::optional<QString>, TreeQuery) override
    {
        LibraryPage page;
        if (_empty)
            co_return page;
        auto row = [](const char* id, const char* title, const char* kind, const char* at) {
            LibraryDocNode node;
            node.id = QString::fromLatin1(id);
            node.title = QString::fromUtf8(title);
            node.kind = QString::fromLatin1(kind);
            node.updatedAt = QString::fromLatin1(at);
            return LibraryNodeRef(node);
        };
        page.items = {row("r1", "Onboarding walkthrough", "recording", "2026-12-30T10:42:00Z"),
                      row("r2", "Notes on the pricing call", "voice_note", "2026-12-29T16:05:00Z"),
                      row("r3", "", "voice_note", "2026-12-28T09:30:00Z"),
                      row("r4", "Bug repro: sidebar flicker", "recording", "2026-12-21T13:15:00Z"),
                      row("r5", "Idea for the launch email", "transcript", "2026-11-02T08:00:00Z")};
        co_return page;
    }

private:
    bool _empty;
};

// Pictures in soft gradients, a few per album, newest first by their file times.
void mediaGalleryPictures(const QString& root)
{
    const QList<std::pair<QString, int>> albums{{QStringLiteral("Trips"), 14}, {QStringLiteral("Family"), 6},
                                                {QStringLiteral("Screenshots"), 3}};
    int n = 0;
    for (const auto& [album, count] : albums) {
        QDir().mkpath(root + QLatin1Char('/') + album);
        for (int i = 0; i < count; ++i, ++n) {
            QImage image(320, 240, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 320, 240);
            gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 230));
            gradient.setColorAt(1, QColor::fromHsv((n * 37 + 60) % 360, 160, 150));
            painter.fillRect(image.rect(), gradient);
            painter.setBrush(QColor(255, 255, 255, 70));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(80 + (n * 29) % 160, 90 + (n * 17) % 80), 46, 46);
            painter.end();
            const QString path = root + QLatin1Char('/') + album + QStringLiteral("/IMG_%1.png").arg(1000 + n);
            image.save(path, "PNG");
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime::fromSecsSinceEpoch(1798632000 - n * 3600), QFileDevice::FileModificationTime);
        }
    }
}

class MediaGalleryPage final : public QWidget
{
public:
    MediaGalleryPage(const QString& look, QSize size) : _prefs(_dir.filePath(QStringLiteral("prefs.json")))
    {
        setObjectName(QStringLiteral("libraryMediaGallery"));
        resize(size);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (look.startsWith(QLatin1String("recordings"))) {
            _library = std::make_unique<MediaGalleryLibrary>(_clock, look.endsWith(QLatin1String("empty")));
            _scope = std::make_unique<StateContainer>(
                _root, std::vector<ProviderOverride>{libraryTreeProvider.overrideWith([this](StateContainer&) {
                    LibraryTreeDeps deps;
                    deps.userId = QStringLiteral("gallery-user");
                    deps.teamId = QStringLiteral("gallery-team");
                    deps.service = _library.get();
                    return std::make_unique<LibraryTreeNotifier>(std::move(deps));
                })});
            column->addWidget(new LibraryRecordingsView(*_scope, &_clock));
            return;
        }
        PhotoAccess access = PhotoAccess::full;
        if (look == QLatin1String("photos.intro"))
            access = PhotoAccess::notDetermined;
        else if (look == QLatin1String("photos.denied"))
            access = PhotoAccess::denied;
        else if (look == QLatin1String("photos.restricted"))
            access = PhotoAccess::restricted;
        else if (look == QLatin1String("photos.limited"))
            access = PhotoAccess::limited;
        const QString pictures = _dir.filePath(QStringLiteral("Pictures"));
        if (look != QLatin1String("photos.chooser_empty"))
            mediaGalleryPictures(pictures);
        else
            QDir().mkpath(pictures);
        if (look == QLatin1String("photos.albums"))
            _prefs.setStringList(PhotoCategorySelection::key(QStringLiteral("gallery-user")),
                                 {QStringLiteral("Family"), QStringLiteral("Trips")});
        else if (look == QLatin1String("photos.none"))
            _prefs.setStringList(PhotoCategorySelection::key(QStringLiteral("gallery-user")), {});
        _photos = std::make_unique<MediaGalleryPhotos>(pictures, access);
        _scope = std::make_unique<StateContainer>(
            _root, std::vector<ProviderOverride>{photoLibraryStateProvider.overrideWith([this](StateContainer&) {
                PhotoLibraryDeps deps;
                deps.library = _photos.get();
                deps.preferences = &_prefs;
                deps.ownerId = QStringLiteral("gallery-user");
                deps.followAppState = false;
                return std::make_unique<PhotoLibraryNotifier>(std::move(deps));
            })});
        auto* view = new LibraryPhotosView(*_scope);
        column->addWidget(view);
        // The pictures are made off the window's thread: a still waits for them.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const PhotoAssetGrid* grid = view->grid();
            if (grid && !grid->assets().isEmpty() && grid->thumbnailCount() >= grid->assets().size())
                break;
            if (!grid && waited.elapsed() > 400)
                break;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    QTemporaryDir _dir;
    Preferences _prefs;
    MediaGalleryClock _clock;
    std::unique_ptr<MediaGalleryPhotos> _photos;
    std::unique_ptr<MediaGalleryLibrary> _library;
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace

std::vector<GalleryScreen> libraryMediaGalleries()
{
    std::vector<GalleryScreen> out;
    for (const char* look : {"photos.intro", "photos.denied", "photos.restricted", "photos.limited", "photos.chooser",
                             "photos.chooser_empty", "photos.none", "photos.albums"}) {
        const QString name = QString::fromLatin1(look);
        out.push_back({QStringLiteral("library.") + name,
                       [name] { return std::make_unique<MediaGalleryPage>(name, QSize(760, 620)); }});
    }
    for (const char* look : {"recordings", "recordings.empty"}) {
        const QString name = QString::fromLatin1(look);
        out.push_back({QStringLiteral("library.") + name,
                       [name] { return std::make_unique<MediaGalleryPage>(name, QSize(560, 460)); }});
    }
    return out;
}

} // namespace tolvik
