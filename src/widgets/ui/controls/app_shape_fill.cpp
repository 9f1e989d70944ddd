#include "widgets/ui/controls/app_shape_fill.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace tolvik {
namespace {

// A few dozen buttons' backgrounds and a composer's box at twice the density.
constexpr qsizetype kShapeCacheBytes = 1 << 20;
// Larger shapes fill faster than they copy at this share of the cache.
constexpr qsizetype kShapeMaxBytes = kShapeCacheBytes / 4;

struct ShapeFillKey
{
    ShapeFillKind shape;
    quint64 width = 0;  // the rect's size, bit for bit
    quint64 height = 0;
    quint64 offsetX = 0; // where it starts within its first device pixel, bit for bit
    quint64 offsetY = 0;
    QRgb colour = 0;
    int ratio = 1;

    bool operator==(const ShapeFillKey&) const = default;
    friend size_t qHash(const ShapeFillKey& key, size_t seed = 0)
    {
        return qHashMulti(seed, key.shape.kind, key.shape.params[0], key.shape.params[1], key.shape.params[2],
                          key.shape.params[3], key.width, key.height, key.offsetX, key.offsetY, key.colour, key.ratio);
    }
};

quint64 shapeFillBits(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The density when the painter moves by whole device pixels only.
std::optional<int> shapeFillRatio(const QPainter& painter)
{
    const QTransform& t = painter.transform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double whole = std::round(ratio);
    if (t.type() > QTransform::TxTranslate || whole < 1 || whole > 8 || ratio != whole)
        return std::nullopt;
    if (t.dx() * whole != std::round(t.dx() * whole) || t.dy() * whole != std::round(t.dy() * whole))
        return std::nullopt;
    return int(whole);
}

qint64& shapeFillCopyCount()
{
    thread_local qint64 copies = 0;
    return copies;
}

QCache<ShapeFillKey, QImage>& shapeFills()
{
    // Per thread: images are painted on the pool too.
    thread_local QCache<ShapeFillKey, QImage> fills(kShapeCacheBytes);
    return fills;
}

void fillShapeDirectly(QPainter& painter, const QRectF& rect, const QColor& fill,
                       const std::function<QPainterPath(const QRectF&)>& pathFor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(pathFor(rect), fill);
    painter.restore();
}

} // namespace

void fillShapeCached(QPainter& painter, const QRectF& rect, const QColor& fill, const ShapeFillKind& shape,
                     const std::function<QPainterPath(const QRectF&)>& pathFor)
{
    // Only a plain source-over copy at full opacity and no clip lands as the fill does.
    const bool plain = painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0
        && !painter.hasClipping();
    const std::optional<int> ratio = rect.isEmpty() || !plain ? std::nullopt : shapeFillRatio(painter);
    if (!ratio || fill.alpha() == 0) {
        if (fill.alpha() > 0)
            fillShapeDirectly(painter, rect, fill, pathFor);
        return;
    }
    const int r = *ratio;
    // Device position of the rect; the image starts at the whole pixel it begins in.
    const QPointF device = painter.transform().map(rect.topLeft()) * r;
    const QPointF origin(std::floor(device.x()), std::floor(device.y()));
    const QPointF offset = device - origin;
    const double pixelsWide = std::ceil(offset.x() + rect.width() * r);
    const double pixelsHigh = std::ceil(offset.y() + rect.height() * r);
    if (pixelsWide > 4096 || pixelsHigh > 4096 || qsizetype(pixelsWide * pixelsHigh * 4) > kShapeMaxBytes) {
        fillShapeDirectly(painter, rect, fill, pathFor);
        return;
    }
    const ShapeFillKey key{shape,
                           shapeFillBits(rect.width()),
                           shapeFillBits(rect.height()),
                           shapeFillBits(offset.x()),
                           shapeFillBits(offset.y()),
                           fill.rgba(),
                           r};
    QCache<ShapeFillKey, QImage>& fills = shapeFills();
    QImage* image = fills.object(key);
    if (!image) {
        auto drawn = std::make_unique<QImage>(QSize(int(pixelsWide), int(pixelsHigh)), QImage::Format_ARGB32_Premultiplied);
        drawn->fill(Qt::transparent);
        drawn->setDevicePixelRatio(r);
        {
            QPainter shape(drawn.get());
            shape.setRenderHint(QPainter::Antialiasing);
            shape.fillPath(pathFor(QRectF(offset / r, rect.size())), fill);
        }
        image = drawn.get();
        if (!fills.insert(key, drawn.release(), qsizetype(pixelsWide * pixelsHigh * 4)))
            return; // cannot happen below the size checked above
    }
    // Copied at the whole device pixel it starts in, in the painter's own coordinates.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QPointF at = painter.transform().inverted().map(origin / r);
    painter.drawImage(at, *image);
    painter.restore();
    ++shapeFillCopyCount();
}

qint64 shapeFillCopies()
{
    return shapeFillCopyCount();
}

void strokeRoundedBox(QPainter& painter, const QRectF& rect, double radius, double width, const QColor& color)
{
    const QPen pen(color, width);
    // Whole device pixels around each corner's arc, its soft edge and the pen's half width.
    const double corner = std::ceil(radius + width) + 1;
    const QRectF outer = rect.adjusted(-width / 2, -width / 2, width / 2, width / 2);
    const double left = std::floor(outer.left());
    const double top = std::floor(outer.top());
    const double right = std::ceil(outer.right());
    const double bottom = std::ceil(outer.bottom());
    const bool moves = painter.transform().type() <= QTransform::TxTranslate;
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const bool whole = moves && ratio == std::floor(ratio) && painter.transform().dx() == std::floor(painter.transform().dx()) &&
                       painter.transform().dy() == std::floor(painter.transform().dy());
    if (!whole || radius < 0 || right - left < 2 * corner + 1 || bottom - top < 2 * corner + 1) {
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect, radius, radius);
        painter.restore();
        return;
    }
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF corners[] = {QRectF(left, top, corner, corner), QRectF(right - corner, top, corner, corner),
                              QRectF(left, bottom - corner, corner, corner),
                              QRectF(right - corner, bottom - corner, corner, corner)};
    for (const QRectF& square : corners) {
        painter.save();
        painter.setClipRect(square, Qt::IntersectClip);
        painter.drawRoundedRect(rect, radius, radius);
        painter.restore();
    }
    // The edges between the corners: the pen's band, as the stroke covers it.
    const double half = width / 2;
    painter.fillRect(QRectF(left + corner, rect.top() - half, right - left - 2 * corner, width), color);
    painter.fillRect(QRectF(left + corner, rect.bottom() - half, right - left - 2 * corner, width), color);
    // A fill of 96 rows or more goes to the thread pool, whose hand-off costs far more than a
    // column a few pixels wide: the side edges go in bands of 64 rows.
    for (double y = top + corner; y < bottom - corner; y += 64) {
        const double rows = std::min(64.0, bottom - corner - y);
        painter.fillRect(QRectF(rect.left() - half, y, width, rows), color);
        painter.fillRect(QRectF(rect.right() - half, y, width, rows), color);
    }
    painter.restore();
}

void paintInRowBands(QPainter& painter, double top, double bottom, const std::function<void()>& draw)
{
    const QTransform& transform = painter.transform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const bool whole = transform.type() <= QTransform::TxTranslate && ratio >= 1 && ratio == std::floor(ratio) &&
                       transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy());
    const double band = std::floor(64 / ratio); // whole logical rows, so the bands meet on device rows
    if (!whole || band < 1 || bottom - top <= band) {
        draw();
        return;
    }
    // The first and last bands reach far past the device's edges, so nothing the drawing makes
    // outside [top, bottom] is lost either.
    constexpr double kFar = 1 << 20;
    double from = -kFar;
    for (double cut = std::floor(top) + band;; cut += band) {
        const bool last = cut >= bottom;
        const double to = last ? kFar : cut;
        painter.save();
        painter.setClipRect(QRectF(-kFar, from, 2 * kFar, to - from), Qt::IntersectClip);
        draw();
        painter.restore();
        if (last)
            break;
        from = to;
    }
}

} // namespace tolvik
