#include "core/media/image_crop_rules.h"

#include <algorithm>
#include <cmath>

namespace tolvik::image_crop {

namespace {

// std::clamp with a range that may be empty (a picture under the minimum):
// the lower bound wins then.
double cropRulesBound(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

QRectF cropRulesEdges(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

QRectF fitImage(QSizeF pixels, QSizeF area)
{
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return QRectF();
    const double scale = std::min(area.width() / pixels.width(), area.height() / pixels.height());
    const double width = pixels.width() * scale;
    const double height = pixels.height() * scale;
    return QRectF((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

QRectF seedCrop(const QRectF& image, std::optional<double> aspect)
{
    if (!aspect) {
        const double inset = std::min(image.width(), image.height()) * 0.08;
        return image.adjusted(inset, inset, -inset, -inset);
    }
    double width = image.width();
    double height = width / *aspect;
    if (height > image.height()) {
        height = image.height();
        width = *aspect * height;
    }
    const QPointF centre = image.center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QRectF dragBody(const QRectF& crop, QPointF delta, const QRectF& image)
{
    QRectF moved = crop.translated(delta);
    if (moved.left() < image.left())
        moved.translate(image.left() - moved.left(), 0);
    if (moved.top() < image.top())
        moved.translate(0, image.top() - moved.top());
    if (moved.right() > image.right())
        moved.translate(image.right() - moved.right(), 0);
    if (moved.bottom() > image.bottom())
        moved.translate(0, image.bottom() - moved.bottom());
    return moved;
}

QRectF dragCorner(const QRectF& crop, Corner corner, QPointF delta, const QRectF& image,
                  std::optional<double> aspect)
{
    const bool right = corner == Corner::topRight || corner == Corner::bottomRight;
    const bool bottom = corner == Corner::bottomLeft || corner == Corner::bottomRight;
    double l = crop.left();
    double t = crop.top();
    double r = crop.right();
    double b = crop.bottom();
    (right ? r : l) += delta.x();
    (bottom ? b : t) += delta.y();
    if (l >= r) {
        const double crossedLeft = l;
        l = r - kMinSide;
        r = crossedLeft + kMinSide;
    }
    if (t >= b) {
        const double crossedTop = t;
        t = b - kMinSide;
        b = crossedTop + kMinSide;
    }
    if (aspect) {
        const double height = (r - l) / *aspect;
        if (bottom)
            b = t + height;
        else
            t = b - height;
    }
    return clampToImage(cropRulesEdges(l, t, r, b), image);
}

QRectF clampToImage(const QRectF& crop, const QRectF& image)
{
    const double minWidth = std::min(kMinSide, image.width());
    const double minHeight = std::min(kMinSide, image.height());
    const double left = cropRulesBound(crop.left(), image.left(), image.right() - minWidth);
    const double top = cropRulesBound(crop.top(), image.top(), image.bottom() - minHeight);
    const double right = cropRulesBound(crop.right(), left + minWidth, image.right());
    const double bottom = cropRulesBound(crop.bottom(), top + minHeight, image.bottom());
    return cropRulesEdges(left, top, right, bottom);
}

QRect pixelRegion(QSize pixels, const QRectF& image, const QRectF& crop)
{
    const int w = pixels.width();
    const int h = pixels.height();
    if (w <= 0 || h <= 0 || image.width() <= 0)
        return QRect();
    const double k = w / image.width();
    const int x = std::clamp(int(std::round((crop.left() - image.left()) * k)), 0, w - 1);
    const int y = std::clamp(int(std::round((crop.top() - image.top()) * k)), 0, h - 1);
    const int width = std::clamp(int(std::round(crop.width() * k)), 1, w - x);
    const int height = std::clamp(int(std::round(crop.height() * k)), 1, h - y);
    return QRect(x, y, width, height);
}

} // namespace tolvik::image_crop
