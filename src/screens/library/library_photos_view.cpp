#include "screens/library/library_photos_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/library/photo_library_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/library/photo_access_pieces.h"
#include "utils/async/alive_token.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcPhotoGrid, "tolvik.library.photos.grid")

namespace tolvik {
namespace {

constexpr char32_t kImageGlyph = 0xE0F6;       // image
constexpr char32_t kVideoGlyph = 0xE1A5;       // video
constexpr char32_t kManageAccessGlyph = 0xE154; // settings
constexpr int kPillInset = 12;

} // namespace

// Paints only the cells in view; asks for the thumbnails of the cells it paints.
class PhotoAssetGrid::Canvas final : public QWidget
{
public:
    explicit Canvas(PhotoAssetGrid& grid) : _grid(grid) {}

    int columns() const
    {
        const int inner = std::max(1, width() - 2 * kGap);
        return std::max(1, int(std::ceil(double(inner + kGap) / double(kCellMaxWidth + kGap))));
    }
    double cellSize() const
    {
        const int n = columns();
        return std::max(1.0, (width() - 2 * kGap - (n - 1) * kGap) / double(n));
    }
    int contentHeight() const
    {
        const int n = columns();
        const int rows = int((_grid._assets.size() + n - 1) / n);
        // The bottom keeps the floating controls' room free.
        return kGap + rows * int(std::ceil(cellSize() + kGap)) + 64;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return contentHeight(); }
    QSize sizeHint() const override { return {width(), contentHeight()}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const AppTokens& tokens = currentTokens();
        const int n = columns();
        const double side = cellSize();
        const double step = side + kGap;
        const QRect exposed = event->rect();
        const int firstRow = std::max(0, int((exposed.top() - kGap) / step));
        const int lastRow = int((exposed.bottom() - kGap) / step);
        for (int row = firstRow; row <= lastRow; ++row)
            for (int col = 0; col < n; ++col) {
                const qsizetype at = qsizetype(row) * n + col;
                if (at >= _grid._assets.size())
                    return;
                const PhotoAsset& asset = _grid._assets[at];
                const QRectF cell(kGap + col * step, kGap + row * step, side, side);
                const auto found = _grid._thumbnails.constFind(asset.id);
                if (found == _grid._thumbnails.cend() || found->isNull()) {
                    painter.fillRect(cell, tokens.ink(5));
                    paintAppGlyph(painter, cell, asset.type == AssetMediaType::video ? kVideoGlyph : kImageGlyph, 20,
                                  tokens.ink(25));
                    if (found == _grid._thumbnails.cend() && !_grid._asked.contains(asset.id)) {
                        _grid._asked.insert(asset.id);
                        spawn(_grid.fetchThumbnail(asset), "make a photo thumbnail");
                    }
                } else {
                    // Cropped to fill the square.
                    const QImage& image = *found;
                    const QSizeF scaled = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
                    const QRectF source((scaled.width() - side) / 2 * image.width() / scaled.width(),
                                        (scaled.height() - side) / 2 * image.height() / scaled.height(),
                                        side * image.width() / scaled.width(), side * image.height() / scaled.height());
                    painter.drawImage(cell, image, source);
                }
                if (asset.type == AssetMediaType::video)
                    paintAppGlyph(painter, QRectF(cell.left() + 4, cell.bottom() - 4 - 14, 14, 14), kVideoGlyph, 14,
                                  QColor(Qt::white));
            }
    }

private:
    PhotoAssetGrid& _grid;
};

PhotoAssetGrid::PhotoAssetGrid(PhotoPages& library, std::optional<QString> albumId, QString emptyText, QWidget* parent)
    : QWidget(parent), _library(library), _albumId(std::move(albumId))
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _canvas = new Canvas(*this);
    _scroll->setWidget(_canvas);
    _column->addWidget(_scroll, 1);
    _spinner = new AppSpinner(AppSpinnerSize::md);
    _column->addWidget(_spinner, 1, Qt::AlignCenter);
    _empty = new AppEmptyState(emptyText);
    _empty->setIcon(kImageGlyph, true);
    _column->addWidget(_empty, 1);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { nearEnd(); });
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { nearEnd(); });
    render();
    loadMore();
}

PhotoAssetGrid::~PhotoAssetGrid() = default;

bool PhotoAssetGrid::showsSpinner() const
{
    return !_spinner->isHidden();
}

QString PhotoAssetGrid::shownEmptyText() const
{
    return _empty->isHidden() ? QString() : _empty->titleLabel()->text();
}

void PhotoAssetGrid::loadMore()
{
    if (_loading || _done)
        return;
    _loading = true;
    render();
    spawn(fetchPage(), "page the photo grid");
}

QCoro::Task<void> PhotoAssetGrid::fetchPage()
{
    const AliveGuard alive(this);
    const int number = _nextPage;
    try {
        QCoro::Task<QList<PhotoAsset>> paging = _library.page(_albumId, number);
        const QList<PhotoAsset> page = co_await std::move(paging);
        if (!alive)
            co_return;
        _assets.append(page);
        // The page's thumbnails are made as it arrives, so scrolling finds them ready.
        for (const PhotoAsset& asset : page)
            if (!_asked.contains(asset.id)) {
                _asked.insert(asset.id);
                spawn(fetchThumbnail(asset), "make a photo thumbnail");
            }
        _nextPage = number + 1;
        if (page.size() < PhotoPages::kPageSize)
            _done = true;
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        // No further attempts in this grid; what is loaded stays.
        qCWarning(lcPhotoGrid) << "photo page not read:" << error.what();
        _done = true;
    }
    _loading = false;
    render();
    // Content that does not reach 600 points past the view yet asks on without a scroll.
    QPointer<PhotoAssetGrid> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->nearEnd();
    });
}

QCoro::Task<void> PhotoAssetGrid::fetchThumbnail(PhotoAsset asset)
{
    const AliveGuard alive(this);
    QImage image;
    try {
        QCoro::Task<std::optional<QByteArray>> making = _library.thumbnail(asset, kThumbnailSize);
        const std::optional<QByteArray> bytes = co_await std::move(making);
        if (!alive)
            co_return;
        if (bytes) {
            const QByteArray data = *bytes;
            auto decoding = runOnPool([data] { return QImage::fromData(data); });
            image = co_await std::move(decoding);
            if (!alive)
                co_return;
        }
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        qCDebug(lcPhotoGrid) << "thumbnail not made:" << error.what();
    }
    // A null image keeps the placeholder and is not asked for again.
    _thumbnails.insert(asset.id, image);
    _canvas->update();
}

void PhotoAssetGrid::nearEnd()
{
    if (_assets.isEmpty() || _loading || _done)
        return;
    const QScrollBar* bar = _scroll->verticalScrollBar();
    const int left = std::max(0, bar->maximum() - bar->value());
    if (left < kPrefetchDistance)
        loadMore();
}

void PhotoAssetGrid::render()
{
    const bool any = !_assets.isEmpty();
    _scroll->setVisible(any);
    _spinner->setVisible(!any && !_done);
    _empty->setVisible(!any && _done);
    if (any) {
        _canvas->setMinimumHeight(_canvas->contentHeight());
        _canvas->updateGeometry();
        _canvas->update();
    }
}

namespace {

bool libraryPhotosHeaderActionsWanted(StateContainer& state)
{
    const PhotoLibraryValue& value = state.read(photoLibraryStateProvider).state();
    return value.data && value.data->access == PhotoAccess::full && value.data->chosen &&
           !value.data->visible().isEmpty() && !state.read(photoAlbumChooserOpenProvider).state();
}

} // namespace

QList<QWidget*> libraryPhotosHeaderActions(StateContainer& state)
{
    if (!libraryPhotosHeaderActionsWanted(state))
        return {};
    auto* manage = new AppIconButton(kManageAccessGlyph, QStringLiteral("Manage photo access"));
    manage->setObjectName(QStringLiteral("photos-manage-access"));
    QPointer<StateContainer> window(&state);
    QObject::connect(manage, &AppInteraction::tapped, manage, [window] {
        if (window)
            window->read(photoAlbumChooserOpenProvider).setState(true);
    });
    return {manage};
}

LibraryPhotosView::LibraryPhotosView(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    bindHolder();
    listen(state.read(photoAlbumChooserOpenProvider), this, [this](const bool&) { render(); });
    render();
}

LibraryPhotosView::~LibraryPhotosView() = default;

PhotoAccessIntro* LibraryPhotosView::intro() const
{
    return _kind == QLatin1String("intro") ? _intro.data() : nullptr;
}

PhotoCategoryChooser* LibraryPhotosView::chooser() const
{
    return _kind == QLatin1String("chooser") ? _chooser.data() : nullptr;
}

LimitedPhotoAccessBanner* LibraryPhotosView::banner() const
{
    return _kind == QLatin1String("limited") ? _banner.data() : nullptr;
}

PhotoAssetGrid* LibraryPhotosView::grid() const
{
    return _kind == QLatin1String("albums") || _kind == QLatin1String("limited") ? _grid.data() : nullptr;
}

FilterPillRow* LibraryPhotosView::albumPills() const
{
    return _kind == QLatin1String("albums") ? _pills.data() : nullptr;
}

AppEmptyState* LibraryPhotosView::emptyState() const
{
    return _empty.data();
}

void LibraryPhotosView::bindHolder()
{
    // The holder is rebuilt after "Try again" and for another user: listen to each one.
    PhotoLibraryNotifier& notifier = holder();
    if (_bound == &notifier)
        return;
    _bound = &notifier;
    listen(notifier, this, [this](const PhotoLibraryValue&) { render(); });
    connect(&notifier, &StateNotifierBase::disposing, this, [this] {
        _bound = nullptr;
        QTimer::singleShot(0, this, [this] { render(); });
    });
}

PhotoLibraryNotifier& LibraryPhotosView::holder() const
{
    return _state->read(photoLibraryStateProvider);
}

void LibraryPhotosView::showBody(QWidget* body, QString kind, QString identity)
{
    if (_body) {
        _column->removeWidget(_body);
        _body->deleteLater();
    }
    _body = body;
    _kind = std::move(kind);
    _identity = std::move(identity);
    _column->addWidget(_body, 1);
}

QWidget* LibraryPhotosView::messageBody(const QString& title, const QString& message, const QString& action,
                                        std::function<void()> onAction)
{
    auto* empty = new AppEmptyState(title, AppEmptyStateVariant::panel);
    empty->setIcon(kImageGlyph, true);
    if (!message.isEmpty())
        empty->setMessage(message);
    if (!action.isEmpty()) {
        auto* button = new AppButton(action);
        button->setVariant(AppButtonVariant::outline);
        button->setSize(AppButtonSize::sm);
        connect(button, &AppInteraction::tapped, this, std::move(onAction));
        empty->setAction(button);
    }
    _empty = empty;
    auto* holderWidget = new QWidget;
    auto* layout = new QVBoxLayout(holderWidget);
    layout->addWidget(empty, 0, Qt::AlignCenter);
    return holderWidget;
}

void LibraryPhotosView::render()
{
    if (!_state)
        return;
    bindHolder();
    renderBody();
    const bool offers = libraryPhotosHeaderActionsWanted(*_state);
    if (offers != _offersManage) {
        _offersManage = offers;
        Q_EMIT headerActionsChanged();
    }
}

void LibraryPhotosView::renderBody()
{
    PhotoLibraryNotifier& notifier = holder();
    const PhotoLibraryValue& value = notifier.state();
    const bool chooserOpen = _state->read(photoAlbumChooserOpenProvider).state();
    QPointer<StateContainer> window(_state);

    if (!value.data) {
        if (value.loading) {
            if (_kind == QLatin1String("loading"))
                return;
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new AppSpinner(AppSpinnerSize::md), 0, Qt::AlignCenter);
            showBody(page, QStringLiteral("loading"), {});
            return;
        }
        if (_kind == QLatin1String("failed"))
            return;
        QWidget* body = messageBody(QStringLiteral("Couldn't read your photos"), {}, QStringLiteral("Try again"), [window] {
            if (window)
                window->invalidate(photoLibraryStateProvider);
        });
        showBody(body, QStringLiteral("failed"), {});
        return;
    }

    const PhotoLibraryState& data = *value.data;
    switch (data.access) {
    case PhotoAccess::notDetermined: {
        if (_kind == QLatin1String("intro"))
            return;
        auto* intro = new PhotoAccessIntro;
        QPointer<PhotoAccessIntro> shown(intro);
        QPointer<PhotoLibraryNotifier> asking(&notifier);
        connect(intro, &PhotoAccessIntro::continueRequested, this, [shown, asking] {
            if (!asking)
                return;
            QCoro::Task<void> request = asking->requestAccess();
            spawn([](QCoro::Task<void> request, QPointer<PhotoAccessIntro> shown) -> QCoro::Task<void> {
                try {
                    co_await std::move(request);
                } catch (...) {
                    if (shown)
                        shown->setBusy(false);
                    throw;
                }
                if (shown)
                    shown->setBusy(false);
            }(std::move(request), shown), "ask for photo access");
        });
        _intro = intro;
        showBody(intro, QStringLiteral("intro"), {});
        return;
    }
    case PhotoAccess::denied:
        // The system's settings page has no Linux counterpart: no "Open Settings".
        if (_kind != QLatin1String("denied"))
            showBody(messageBody(QStringLiteral("Photo access is off"),
                                 QStringLiteral("Turn on Photos for Tolvik in Settings to see them here."), {}, {}),
                     QStringLiteral("denied"), {});
        return;
    case PhotoAccess::restricted:
        if (_kind != QLatin1String("restricted"))
            showBody(messageBody(QStringLiteral("Photo access is restricted"),
                                 QStringLiteral("A device policy, such as Screen Time, blocks photo access for Tolvik."),
                                 {}, {}),
                     QStringLiteral("restricted"), {});
        return;
    case PhotoAccess::limited: {
        if (_kind == QLatin1String("limited") || !notifier.library())
            return;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* banner = new LimitedPhotoAccessBanner;
        banner->setSystemControlsShown(false);
        QPointer<PhotoLibraryNotifier> managing(&notifier);
        connect(banner, &LimitedPhotoAccessBanner::manageRequested, this, [managing] {
            if (managing)
                spawn(managing->manageLimitedSelection(), "manage the allowed photos");
        });
        layout->addWidget(banner);
        auto* grid = new PhotoAssetGrid(*notifier.library(), std::nullopt, QStringLiteral("No photos allowed yet"));
        layout->addWidget(grid, 1);
        _banner = banner;
        _grid = grid;
        showBody(page, QStringLiteral("limited"), {});
        return;
    }
    case PhotoAccess::full:
        break;
    }

    if (chooserOpen || !data.chosen) {
        QStringList ids;
        for (const PhotoCategory& category : data.categories)
            ids << category.id;
        const QString identity = ids.join(QLatin1Char('\n'));
        if (_kind == QLatin1String("chooser") && _identity == identity)
            return;
        auto* chooser = new PhotoCategoryChooser(data.categories, data.chosen.value_or(QSet<QString>{}));
        QPointer<PhotoLibraryNotifier> choosing(&notifier);
        connect(chooser, &PhotoCategoryChooser::continued, this, [choosing, window](const QSet<QString>& chosen) {
            if (choosing)
                choosing->choose(chosen);
            if (window)
                window->read(photoAlbumChooserOpenProvider).setState(false);
        });
        connect(chooser, &PhotoCategoryChooser::cancelled, this, [choosing, window] {
            // A first cancel is an answer too: nothing chosen.
            if (choosing && choosing->state().data && !choosing->state().data->chosen)
                choosing->choose({});
            if (window)
                window->read(photoAlbumChooserOpenProvider).setState(false);
        });
        if (PhotoPages* library = notifier.library())
            for (PhotoCategoryCard* card : chooser->cards())
                if (card->category().cover) {
                    QPointer<PhotoCategoryCard> target(card);
                    QCoro::Task<std::optional<QByteArray>> making = library->thumbnail(*card->category().cover, 240);
                    spawn([](QCoro::Task<std::optional<QByteArray>> making,
                             QPointer<PhotoCategoryCard> target) -> QCoro::Task<void> {
                        const std::optional<QByteArray> bytes = co_await std::move(making);
                        if (!bytes || !target)
                            co_return;
                        const QByteArray data = *bytes;
                        auto decoding = runOnPool([data] { return QImage::fromData(data); });
                        QImage image = co_await std::move(decoding);
                        if (target)
                            target->setCover(std::move(image));
                    }(std::move(making), target), "show an album cover");
                }
        _chooser = chooser;
        showBody(chooser, QStringLiteral("chooser"), identity);
        return;
    }

    const QList<PhotoCategory> visible = data.visible();
    if (visible.isEmpty()) {
        if (_kind == QLatin1String("none"))
            return;
        showBody(messageBody(QStringLiteral("No albums chosen"), QStringLiteral("Choose which albums Tolvik shows."),
                             QStringLiteral("Choose albums"),
                             [window] {
                                 if (window)
                                     window->read(photoAlbumChooserOpenProvider).setState(true);
                             }),
                 QStringLiteral("none"), {});
        return;
    }
    QWidget* body = albumsBody(visible);
    if (body)
        showBody(body, QStringLiteral("albums"), _identity);
}

QWidget* LibraryPhotosView::albumsBody(const QList<PhotoCategory>& visible)
{
    const PhotoCategory* selected = &visible.first();
    for (const PhotoCategory& category : visible)
        if (_pickedAlbum == category.id)
            selected = &category;
    QStringList parts;
    for (const PhotoCategory& category : visible)
        parts << category.id + QLatin1Char(':') + QString::number(category.count);
    // The grid starts over for another album or when the album's size changed.
    const QString identity = parts.join(QLatin1Char('\n')) + QStringLiteral("|") + selected->id + QLatin1Char(':') +
                             QString::number(selected->count);
    if (_kind == QLatin1String("albums") && _identity == identity)
        return nullptr;
    PhotoPages* library = holder().library();
    if (!library)
        return nullptr;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    auto* pills = new FilterPillRow;
    pills->setSemanticLabel(QStringLiteral("Album"));
    pills->setHorizontalPadding(kPillInset);
    QList<FilterPill> list;
    for (const PhotoCategory& category : visible) {
        FilterPill pill;
        pill.value = category.id;
        pill.label = category.name;
        pill.count = category.count;
        list << pill;
    }
    pills->setPills(std::move(list));
    pills->setValue(selected->id);
    connect(pills, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
        _pickedAlbum = value.toString();
        render();
    });
    layout->addWidget(pills);
    auto* grid = new PhotoAssetGrid(*library, selected->id, QStringLiteral("This album is empty"));
    layout->addWidget(grid, 1);
    _pills = pills;
    _grid = grid;
    _identity = identity;
    return page;
}

} // namespace tolvik
