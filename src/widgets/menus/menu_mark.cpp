#include "widgets/menus/menu_mark.h"

#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

namespace tolvik {

MenuMark MenuMark::ofGlyph(char32_t glyph, double size, QColor color)
{
    MenuMark mark;
    mark.kind = Kind::glyph;
    mark.glyph = glyph;
    mark.size = size;
    mark.color = color;
    return mark;
}

MenuMark MenuMark::ofDot(QColor color, double diameter)
{
    MenuMark mark;
    mark.kind = Kind::dot;
    mark.color = color;
    mark.size = diameter;
    return mark;
}

MenuMark MenuMark::ofPainter(double size, std::function<void(QPainter&, const QRectF&, const QColor&)> paint)
{
    MenuMark mark;
    mark.kind = Kind::custom;
    mark.size = size;
    mark.paint = std::move(paint);
    return mark;
}

MenuMark MenuMark::asHidden(bool isHidden) const
{
    MenuMark copy = *this;
    copy.hidden = isHidden;
    return copy;
}

void MenuMark::draw(QPainter& painter, const QRectF& box, const QColor& ink) const
{
    if (hidden || kind == Kind::none)
        return;
    const QColor c = color.isValid() ? color : ink;
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    switch (kind) {
    case Kind::glyph:
        paintAppGlyph(painter, square, glyph, size, c);
        break;
    case Kind::dot:
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(square);
        painter.restore();
        break;
    case Kind::custom:
        if (paint) {
            painter.save();
            paint(painter, square, c);
            painter.restore();
        }
        break;
    case Kind::none:
        break;
    }
}

} // namespace tolvik
