#pragma once

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace tolvik {

// A small painted mark at the start or end of a row: an icon-font glyph, a
// filled dot, or custom painting. An invalid colour takes the row's ink.
struct MenuMark
{
    enum class Kind { none, glyph, dot, custom };

    Kind kind = Kind::none;
    char32_t glyph = 0;
    QColor color;
    double size = 16;
    // Hidden but keeps its room (selection marks of unselected rows).
    bool hidden = false;
    std::function<void(QPainter&, const QRectF&, const QColor& ink)> paint;

    static MenuMark ofGlyph(char32_t glyph, double size = 16, QColor color = {});
    static MenuMark ofDot(QColor color, double diameter);
    static MenuMark ofPainter(double size, std::function<void(QPainter&, const QRectF&, const QColor&)> paint);
    MenuMark asHidden(bool isHidden = true) const;

    bool isNone() const { return kind == Kind::none; }
    // Draws the mark centred in `box` unless hidden.
    void draw(QPainter& painter, const QRectF& box, const QColor& ink) const;
};

} // namespace tolvik
