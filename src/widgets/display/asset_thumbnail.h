#pragma once

#include "models/photos/photo_asset.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// Thumbnails by asset id, shared by every thumbnail of a grid.
using ThumbnailCache = QHash<QString, QByteArray>;
// The bytes of an asset's thumbnail of a size; none when it cannot be made.
using ThumbnailSource = std::function<QCoro::Task<std::optional<QByteArray>>(PhotoAsset asset, int size)>;

// A square thumbnail of a photo-library asset, cover-fitted; a placeholder
// (ink 5, with the video or image glyph in ink 25) until bytes arrive.
class AssetThumbnail : public QWidget
{
public:
    AssetThumbnail(PhotoAsset asset, int thumbnailSize, ThumbnailSource source, std::shared_ptr<ThumbnailCache> cache = {},
                   std::optional<QColor> placeholderColor = std::nullopt, std::optional<QColor> iconColor = std::nullopt,
                   bool showTypeIcon = true, QWidget* parent = nullptr);

    bool hasImage() const { return !_image.isNull(); }
    // The glyph of the placeholder: video for videos, image for every other type.
    char32_t typeGlyph() const;
    bool showsTypeIcon() const { return _showTypeIcon; }

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> load();
    void showBytes(const QByteArray& bytes);

    PhotoAsset _asset;
    int _size;
    ThumbnailSource _source;
    std::shared_ptr<ThumbnailCache> _cache;
    std::optional<QColor> _placeholder;
    std::optional<QColor> _iconColor;
    bool _showTypeIcon;
    QImage _image;
};

} // namespace tolvik
