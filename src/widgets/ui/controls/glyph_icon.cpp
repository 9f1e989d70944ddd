#include "widgets/ui/controls/glyph_icon.h"

#include "core/theme/theme_fonts.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace tolvik {

namespace glyph_icon_paths {

// The shorter arc of a circle of radius r from the current point to `to`,
// clockwise or counter-clockwise as seen on screen (y grows downwards).
void arcTo(QPainterPath& path, double r, bool clockwise, QPointF to)
{
    const QPointF from = path.currentPosition();
    const QPointF mid = (from + to) / 2;
    const QPointF chord = to - from;
    const double half = std::hypot(chord.x(), chord.y()) / 2;
    if (half <= 0)
        return;
    r = std::max(r, half);
    const double offset = std::sqrt(std::max(0.0, r * r - half * half));
    const QPointF normal(-chord.y() / (2 * half), chord.x() / (2 * half));
    // Qt's angles grow counter-clockwise on screen.
    const auto angleOf = [](QPointF centre, QPointF p) {
        return qRadiansToDegrees(std::atan2(-(p.y() - centre.y()), p.x() - centre.x()));
    };
    for (const double side : {1.0, -1.0}) {
        const QPointF centre = mid + normal * (offset * side);
        const double start = angleOf(centre, from);
        double sweep = angleOf(centre, to) - start;
        while (sweep > 180)
            sweep -= 360;
        while (sweep <= -180)
            sweep += 360;
        if (offset == 0)
            sweep = clockwise ? -180 : 180;
        if ((sweep < 0) == clockwise) {
            path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, sweep);
            return;
        }
    }
}

QPainterPath heart()
{
    QPainterPath p(QPointF(2, 9.5));
    arcTo(p, 5.5, true, {11.591, 5.824});
    arcTo(p, 0.56, false, {12.409, 5.824});
    arcTo(p, 5.49, true, {22, 9.5});
    p.cubicTo({22, 11.79}, {20.5, 13.5}, {19, 15});
    p.lineTo(13.508, 20.313);
    arcTo(p, 2, true, {10.508, 20.332});
    p.lineTo(5, 15);
    p.cubicTo({3.5, 13.5}, {2, 11.8}, {2, 9.5});
    p.closeSubpath();
    return p;
}

QPainterPath bookmark()
{
    QPainterPath p(QPointF(17, 3));
    arcTo(p, 2, true, {19, 5});
    p.lineTo(19, 20);
    arcTo(p, 1, true, {17.504, 20.868});
    p.lineTo(12.992, 18.29);
    arcTo(p, 2, false, {11.008, 18.29});
    p.lineTo(6.496, 20.868);
    arcTo(p, 1, true, {5, 20});
    p.lineTo(5, 5);
    arcTo(p, 2, true, {7, 3});
    p.closeSubpath();
    return p;
}

QPainterPath pinBody()
{
    QPainterPath p(QPointF(9, 10.76));
    arcTo(p, 2, true, {7.89, 12.55});
    p.lineTo(6.11, 13.45);
    arcTo(p, 2, false, {5, 15.24});
    p.lineTo(5, 16);
    arcTo(p, 1, false, {6, 17});
    p.lineTo(18, 17);
    arcTo(p, 1, false, {19, 16});
    p.lineTo(19, 15.24);
    arcTo(p, 2, false, {17.89, 13.45});
    p.lineTo(16.11, 12.55);
    arcTo(p, 2, true, {15, 10.76});
    p.lineTo(15, 7);
    arcTo(p, 1, true, {16, 6});
    arcTo(p, 2, false, {16, 2});
    p.lineTo(8, 2);
    arcTo(p, 2, false, {8, 6});
    arcTo(p, 1, true, {9, 7});
    p.closeSubpath();
    return p;
}

QPainterPath pinNeedle()
{
    QPainterPath p(QPointF(12, 17));
    p.lineTo(12, 22);
    return p;
}

} // namespace glyph_icon_paths

std::optional<FilledGlyph> filledGlyphFor(char32_t icon)
{
    switch (icon) {
    case kIconHeart: return FilledGlyph{glyph_icon_paths::heart(), {}};
    case kIconBookmark: return FilledGlyph{glyph_icon_paths::bookmark(), {}};
    case kIconPin: return FilledGlyph{glyph_icon_paths::pinBody(), glyph_icon_paths::pinNeedle()};
    default: return std::nullopt;
    }
}

AppFilledIcon::AppFilledIcon(char32_t icon, bool filled, int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _icon(icon), _filled(filled), _size(size), _color(color)
{
    setObjectName(QStringLiteral("appFilledIcon"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

AppFilledIcon::~AppFilledIcon() = default;

bool AppFilledIcon::drawsFilledGlyph() const
{
    return _filled && filledGlyphFor(_icon).has_value();
}

QColor AppFilledIcon::effectiveColor() const
{
    return _color.value_or(palette().color(QPalette::WindowText));
}

void AppFilledIcon::setIcon(char32_t icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    update();
}

void AppFilledIcon::setFilled(bool filled)
{
    if (filled == _filled)
        return;
    _filled = filled;
    update();
}

void AppFilledIcon::setColor(std::optional<QColor> color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

void AppFilledIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = effectiveColor();
    const auto glyph = _filled ? filledGlyphFor(_icon) : std::nullopt;
    if (!glyph) {
        QFont font(ThemeFonts::iconFamily());
        font.setPixelSize(_size);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&_icon, 1));
        return;
    }
    painter.scale(width() / 24.0, height() / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.fillPath(glyph->body, color);
    painter.strokePath(glyph->body, pen);
    if (!glyph->strokeOnly.isEmpty())
        painter.strokePath(glyph->strokeOnly, pen);
}

} // namespace tolvik
