#include "widgets/chat/transcript/message_marks.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace tolvik {
namespace {

QPointF markPoint(const QRectF& box, double x, double y)
{
    return {box.left() + box.width() * x, box.top() + box.height() * y};
}

void markCheck(QPainter& p, const QRectF& box, double shift)
{
    QPainterPath path;
    path.moveTo(markPoint(box, 0.18 + shift, 0.52));
    path.lineTo(markPoint(box, 0.40 + shift, 0.74));
    path.lineTo(markPoint(box, 0.82 + shift, 0.28));
    p.drawPath(path);
}

void markArrow(QPainter& p, const QRectF& box, bool mirrored)
{
    // A curved reply arrow pointing left (or right when mirrored).
    const auto at = [&](double x, double y) { return markPoint(box, mirrored ? 1 - x : x, y); };
    QPainterPath path;
    path.moveTo(at(0.42, 0.22));
    path.lineTo(at(0.15, 0.48));
    path.lineTo(at(0.42, 0.74));
    path.moveTo(at(0.15, 0.48));
    path.cubicTo(at(0.55, 0.48), at(0.85, 0.5), at(0.85, 0.82));
    p.drawPath(path);
}

} // namespace

void paintMessageMark(QPainter& p, const QRectF& box, MessageMark mark, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.2, box.width() / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF inner = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
    switch (mark) {
    case MessageMark::clock:
        p.drawEllipse(inner);
        p.drawLine(inner.center(), markPoint(inner, 0.5, 0.22));
        p.drawLine(inner.center(), markPoint(inner, 0.72, 0.6));
        break;
    case MessageMark::check:
        markCheck(p, box, 0);
        break;
    case MessageMark::doubleCheck:
        markCheck(p, box, -0.12);
        markCheck(p, box, 0.12);
        break;
    case MessageMark::alertCircle:
        p.drawEllipse(inner);
        p.drawLine(markPoint(inner, 0.5, 0.25), markPoint(inner, 0.5, 0.56));
        p.drawPoint(markPoint(inner, 0.5, 0.75));
        break;
    case MessageMark::star: {
        QPainterPath path;
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.22 : 0.48);
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt = markPoint(box, 0.5 + r * std::cos(a), 0.52 + r * std::sin(a));
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case MessageMark::microphone:
        p.drawRoundedRect(QRectF(markPoint(box, 0.36, 0.1), markPoint(box, 0.64, 0.6)), box.width() * 0.14,
                          box.width() * 0.14);
        p.drawArc(QRectF(markPoint(box, 0.22, 0.3), markPoint(box, 0.78, 0.74)), 180 * 16, 180 * 16);
        p.drawLine(markPoint(box, 0.5, 0.74), markPoint(box, 0.5, 0.9));
        break;
    case MessageMark::mailOutgoing:
    case MessageMark::mailIncoming: {
        const bool out = mark == MessageMark::mailOutgoing;
        const QPointF from = out ? markPoint(box, 0.25, 0.75) : markPoint(box, 0.75, 0.25);
        const QPointF to = out ? markPoint(box, 0.75, 0.25) : markPoint(box, 0.25, 0.75);
        p.drawLine(from, to);
        if (out) {
            p.drawLine(to, markPoint(box, 0.4, 0.25));
            p.drawLine(to, markPoint(box, 0.75, 0.6));
        } else {
            p.drawLine(to, markPoint(box, 0.6, 0.75));
            p.drawLine(to, markPoint(box, 0.25, 0.4));
        }
        break;
    }
    case MessageMark::reply:
        markArrow(p, box, false);
        break;
    case MessageMark::replyMirrored:
        markArrow(p, box, true);
        break;
    case MessageMark::lock:
        p.drawRoundedRect(QRectF(markPoint(box, 0.2, 0.45), markPoint(box, 0.8, 0.9)), 1.5, 1.5);
        p.drawArc(QRectF(markPoint(box, 0.32, 0.12), markPoint(box, 0.68, 0.7)), 0, 180 * 16);
        break;
    case MessageMark::globe:
        p.drawEllipse(inner);
        p.drawEllipse(QRectF(markPoint(inner, 0.3, 0), markPoint(inner, 0.7, 1)));
        p.drawLine(markPoint(inner, 0, 0.5), markPoint(inner, 1, 0.5));
        break;
    case MessageMark::eyeOff: {
        QPainterPath eye;
        eye.moveTo(markPoint(box, 0.08, 0.5));
        eye.quadTo(markPoint(box, 0.5, 0.1), markPoint(box, 0.92, 0.5));
        eye.quadTo(markPoint(box, 0.5, 0.9), markPoint(box, 0.08, 0.5));
        p.drawPath(eye);
        p.drawEllipse(markPoint(box, 0.5, 0.5), box.width() * 0.12, box.width() * 0.12);
        p.drawLine(markPoint(box, 0.15, 0.15), markPoint(box, 0.85, 0.85));
        break;
    }
    case MessageMark::retry:
        p.drawArc(inner, 60 * 16, 300 * 16);
        p.drawLine(markPoint(inner, 0.75, 0.07), markPoint(inner, 0.78, 0.32));
        p.drawLine(markPoint(inner, 0.78, 0.32), markPoint(inner, 0.53, 0.3));
        break;
    case MessageMark::brokenImage:
        p.drawRoundedRect(inner, 1.5, 1.5);
        p.drawLine(markPoint(inner, 0.1, 0.8), markPoint(inner, 0.4, 0.45));
        p.drawLine(markPoint(inner, 0.4, 0.45), markPoint(inner, 0.6, 0.65));
        p.drawLine(markPoint(inner, 0.15, 0.15), markPoint(inner, 0.85, 0.85));
        break;
    case MessageMark::trash:
        p.drawLine(markPoint(box, 0.15, 0.25), markPoint(box, 0.85, 0.25));
        p.drawLine(markPoint(box, 0.4, 0.25), markPoint(box, 0.42, 0.12));
        p.drawLine(markPoint(box, 0.42, 0.12), markPoint(box, 0.58, 0.12));
        p.drawLine(markPoint(box, 0.58, 0.12), markPoint(box, 0.6, 0.25));
        p.drawRoundedRect(QRectF(markPoint(box, 0.25, 0.25), markPoint(box, 0.75, 0.9)), 1.5, 1.5);
        break;
    case MessageMark::link: {
        // Two chain links at 45 degrees.
        p.translate(box.center());
        p.rotate(-45);
        const double w = box.width() * 0.42;
        const double h = box.height() * 0.3;
        p.drawRoundedRect(QRectF(-w * 0.9, -h / 2, w, h), h / 2, h / 2);
        p.drawRoundedRect(QRectF(-w * 0.1, -h / 2, w, h), h / 2, h / 2);
        break;
    }
    }
    p.restore();
}

} // namespace tolvik

namespace tolvik {
namespace {

struct MarkLook
{
    MessageMark mark;
    int size64; // glyph size in 1/64 px
    QRgb color;
    int scale64; // the painter's scale
    int fx64;    // where the box starts within its device pixel
    int fy64;

    bool operator==(const MarkLook&) const = default;
};

size_t qHash(const MarkLook& k, size_t seed = 0)
{
    return qHashMulti(seed, int(k.mark), k.size64, k.color, k.scale64, k.fx64, k.fy64);
}

// Room around the box for the pen's half width and the antialiased edge.
constexpr int kMarkPad = 3;

} // namespace

struct MessageMarkImages::Impl
{
    int capacity = kCapacity;
    QHash<MarkLook, QImage> images;
};

MessageMarkImages::MessageMarkImages(int capacity) : _d(std::make_unique<Impl>())
{
    _d->capacity = std::max(1, capacity);
}

MessageMarkImages::~MessageMarkImages() = default;

int MessageMarkImages::size() const
{
    return int(_d->images.size());
}

bool MessageMarkImages::paint(QPainter& p, const QRectF& box, MessageMark mark, const QColor& color)
{
    if (!p.isActive() || !p.device() || p.device()->devicePixelRatio() != 1.0 || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.viewTransformEnabled())
        return false;
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0 || box.width() <= 0
        || std::abs(box.width() - box.height()) > 1e-9)
        return false;
    const double scale = t.m11();
    // The copy lands on whole pixels; the stroke keeps its place within the pixel.
    const QPointF at = t.map(box.topLeft());
    QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
    int fx = int(std::lround((at.x() - whole.x()) * 64));
    int fy = int(std::lround((at.y() - whole.y()) * 64));
    if (fx == 64) {
        fx = 0;
        whole.rx() += 1;
    }
    if (fy == 64) {
        fy = 0;
        whole.ry() += 1;
    }
    const MarkLook look{mark, int(std::lround(box.width() * 64)), color.rgba(), int(std::lround(scale * 64)), fx, fy};
    auto it = _d->images.constFind(look);
    if (it == _d->images.constEnd()) {
        const int side = int(std::ceil(box.width() * scale)) + 2 * kMarkPad + 1;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter into(&image);
            into.translate(kMarkPad + fx / 64.0, kMarkPad + fy / 64.0);
            into.scale(scale, scale);
            paintMessageMark(into, QRectF(0, 0, box.width(), box.height()), mark, color);
        }
        if (_d->images.size() >= _d->capacity)
            _d->images.clear();
        it = _d->images.insert(look, std::move(image));
    }
    p.save();
    p.resetTransform();
    p.drawImage(whole - QPoint(kMarkPad, kMarkPad), *it);
    p.restore();
    return true;
}

} // namespace tolvik
