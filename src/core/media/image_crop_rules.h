#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace tolvik {

// The geometry of the crop screen, in the points of its crop area.
namespace image_crop {

// The smallest crop rectangle (or the picture's side, when it is shorter).
constexpr double kMinSide = 60;

enum class Corner
{
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

// The picture of `pixels` fitted whole and centred into `area`.
QRectF fitImage(QSizeF pixels, QSizeF area);
// Free: the picture inset by 8 % of its shorter side on every side; with a
// ratio (width / height): the largest rectangle of it centred on the picture.
QRectF seedCrop(const QRectF& image, std::optional<double> aspect);
// Moved by `delta`, then pushed back inside the picture; the size is kept.
QRectF dragBody(const QRectF& crop, QPointF delta, const QRectF& image);
// One corner moved by `delta`; crossed edges flip around the minimum, a
// locked ratio sets the height from the width, then clampToImage.
QRectF dragCorner(const QRectF& crop, Corner corner, QPointF delta, const QRectF& image,
                  std::optional<double> aspect);
// Inside the picture and at least the minimum wide and high.
QRectF clampToImage(const QRectF& crop, const QRectF& image);
// The pixels of a picture `pixels` shown at `image` that `crop` covers.
QRect pixelRegion(QSize pixels, const QRectF& image, const QRectF& crop);

} // namespace image_crop

} // namespace tolvik
