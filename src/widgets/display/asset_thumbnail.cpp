#include "widgets/display/asset_thumbnail.h"

#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QPainter>
#include <QPointer>

namespace tolvik {
namespace {

constexpr char32_t kThumbnailVideoGlyph = 0xE1A5;
constexpr char32_t kThumbnailImageGlyph = 0xE0F6;

} // namespace

AssetThumbnail::AssetThumbnail(PhotoAsset asset, int thumbnailSize, ThumbnailSource source,
                               std::shared_ptr<ThumbnailCache> cache,
                               std::optional<QColor> placeholderColor, std::optional<QColor> iconColor,
                               bool showTypeIcon, QWidget* parent)
    : QWidget(parent), _asset(std::move(asset)), _size(thumbnailSize), _source(std::move(source)),
      _cache(std::move(cache)),
      _placeholder(placeholderColor), _iconColor(iconColor), _showTypeIcon(showTypeIcon)
{
    setObjectName(QStringLiteral("assetThumbnail"));
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    if (_cache) {
        if (auto it = _cache->constFind(_asset.id); it != _cache->constEnd()) {
            showBytes(*it);
            return;
        }
    }
    spawn(load(), "loading a thumbnail");
}

char32_t AssetThumbnail::typeGlyph() const
{
    return _asset.type == AssetMediaType::video ? kThumbnailVideoGlyph : kThumbnailImageGlyph;
}

QCoro::Task<void> AssetThumbnail::load()
{
    QPointer<AssetThumbnail> self(this);
    const PhotoAsset asset = _asset;
    const int size = _size;
    std::shared_ptr<ThumbnailCache> cache = _cache;
    if (!_source)
        co_return;
    QCoro::Task<std::optional<QByteArray>> request = _source(asset, size);
    const std::optional<QByteArray> bytes = co_await request;
    // A thumbnail the library cannot produce stays a placeholder.
    if (!bytes || bytes->isEmpty())
        co_return;
    if (cache)
        cache->insert(asset.id, *bytes);
    if (self)
        self->showBytes(*bytes);
}

void AssetThumbnail::showBytes(const QByteArray& bytes)
{
    _image = QImage::fromData(bytes);
    update();
}

void AssetThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    if (!_image.isNull()) {
        // Cover: fill the box, crop what overflows.
        painter.setClipRect(box);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(_image.size(), box), _image);
        return;
    }
    const AppTokens& tokens = currentTokens();
    painter.fillRect(box, _placeholder.value_or(tokens.ink(InkStep::ink05)));
    if (_showTypeIcon)
        paintAppGlyph(painter, box, typeGlyph(), std::min(24.0, box.width() / 3), _iconColor.value_or(tokens.ink(InkStep::ink25)));
}

} // namespace tolvik
