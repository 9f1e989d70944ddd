#pragma once

#include "models/photos/photo_asset.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// What a grid of photos reads: pages of an album's assets and their thumbnails.
class PhotoPages
{
public:
    static constexpr int kPageSize = 60;

    virtual ~PhotoPages() = default;

    // One page (from 0) of an album, or of all assets without an id; empty
    // for an album that does not exist.
    [[nodiscard]] virtual QCoro::Task<QList<PhotoAsset>> page(std::optional<QString> categoryId, int pageNumber) = 0;
    // Encoded image bytes of a thumbnail fitting `size` x `size`, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoAsset asset, int size) = 0;

protected:
    PhotoPages() = default;
    PhotoPages(const PhotoPages&) = default;
    PhotoPages& operator=(const PhotoPages&) = default;
};

} // namespace tolvik
