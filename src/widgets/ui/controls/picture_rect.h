#pragma once

#include <QRectF>
#include <QSizeF>

namespace tolvik {

// Where a picture of size `picture` stands in `box`, scaled by `mode` and
// centred: Qt::KeepAspectRatioByExpanding covers the box (the painter's clip
// cuts what overflows), Qt::KeepAspectRatio shows it whole.
QRectF pictureRect(const QSizeF& picture, const QRectF& box, Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding);

} // namespace tolvik
