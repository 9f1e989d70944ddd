#include "widgets/layout/shell_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

namespace {
// Draws in a 24-unit design box scaled into `box`.
struct ShellGlyphPen
{
    QPainter& p;
    QRectF box;
    ShellGlyphPen(QPainter& painter, const QRectF& b, const QColor& color) : p(painter), box(b)
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const double s = std::min(box.width(), box.height()) / 24.0;
        p.translate(box.center().x() - 12 * s, box.center().y() - 12 * s);
        p.scale(s, s);
        QPen pen(color, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    ~ShellGlyphPen() { p.restore(); }
    void line(double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
    void rect(double x, double y, double w, double h, double r = 2) { p.drawRoundedRect(QRectF(x, y, w, h), r, r); }
    void circle(double cx, double cy, double r) { p.drawEllipse(QPointF(cx, cy), r, r); }
    void poly(std::initializer_list<QPointF> points)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF& pt : points) {
            if (first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            first = false;
        }
        p.drawPath(path);
    }
};
} // namespace

void paintShellGlyph(QPainter& painter, const QRectF& box, ShellGlyph glyph, const QColor& color)
{
    ShellGlyphPen g(painter, box, color);
    switch (glyph) {
    case ShellGlyph::sidebar:
        g.rect(3, 4, 18, 16);
        g.line(9, 4, 9, 20);
        break;
    case ShellGlyph::close:
        g.line(6, 6, 18, 18);
        g.line(18, 6, 6, 18);
        break;
    case ShellGlyph::back:
        g.poly({{15, 5}, {8, 12}, {15, 19}});
        break;
    case ShellGlyph::chevronsUpDown:
        g.poly({{7, 9}, {12, 4}, {17, 9}});
        g.poly({{7, 15}, {12, 20}, {17, 15}});
        break;
    case ShellGlyph::check:
        g.poly({{5, 12.5}, {10, 17.5}, {19, 7}});
        break;
    case ShellGlyph::plus:
        g.line(12, 5, 12, 19);
        g.line(5, 12, 19, 12);
        break;
    case ShellGlyph::personal:
        g.circle(12, 8, 4);
        g.poly({{5, 20}, {5, 18}, {8, 14.5}, {16, 14.5}, {19, 18}, {19, 20}});
        break;
    case ShellGlyph::assistantOpen:
        g.poly({{12, 3}, {14, 10}, {21, 12}, {14, 14}, {12, 21}, {10, 14}, {3, 12}, {10, 10}, {12, 3}});
        break;
    case ShellGlyph::assistantClose:
        g.rect(3, 4, 18, 16);
        g.line(15, 4, 15, 20);
        break;
    case ShellGlyph::minimize:
        g.line(6, 12, 18, 12);
        break;
    case ShellGlyph::maximize:
        g.rect(6, 6, 12, 12, 1);
        break;
    case ShellGlyph::restore:
        g.rect(5, 9, 10, 10, 1);
        g.poly({{9, 9}, {9, 5}, {19, 5}, {19, 15}, {15, 15}});
        break;
    }
}

void paintNavGlyph(QPainter& painter, const QRectF& box, NavGlyph glyph, const QColor& color)
{
    ShellGlyphPen g(painter, box, color);
    switch (glyph) {
    case NavGlyph::dashboard:
        g.poly({{3, 11}, {12, 3}, {21, 11}});
        g.poly({{5, 9.5}, {5, 20}, {19, 20}, {19, 9.5}});
        g.poly({{10, 20}, {10, 14}, {14, 14}, {14, 20}});
        break;
    case NavGlyph::goals:
        g.circle(12, 12, 9);
        g.circle(12, 12, 5);
        g.circle(12, 12, 1);
        break;
    case NavGlyph::tasks:
        g.rect(3, 3, 18, 18, 3);
        g.poly({{8, 12}, {11, 15}, {16, 9}});
        break;
    case NavGlyph::calendar:
        g.rect(3, 5, 18, 16, 2);
        g.line(3, 10, 21, 10);
        g.line(8, 3, 8, 7);
        g.line(16, 3, 16, 7);
        break;
    case NavGlyph::chats:
    case NavGlyph::feedback: {
        g.p.drawRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
        g.poly({{7, 17}, {7, 21}, {11, 17}});
        if (glyph == NavGlyph::feedback) {
            g.line(12, 7.5, 12, 11);
            g.line(12, 13.5, 12, 13.6);
        }
        break;
    }
    case NavGlyph::library:
        g.poly({{4, 19}, {4, 5}, {10, 5}, {12, 7}, {12, 21}, {10, 19}, {4, 19}});
        g.poly({{20, 19}, {20, 5}, {14, 5}, {12, 7}});
        g.poly({{12, 21}, {14, 19}, {20, 19}});
        break;
    case NavGlyph::community:
        g.circle(9, 8, 3.5);
        g.poly({{3, 20}, {3, 18}, {6, 14.5}, {12, 14.5}, {15, 18}, {15, 20}});
        g.circle(17, 9, 2.5);
        g.poly({{17.5, 14.5}, {19, 14.5}, {21, 17}, {21, 19}});
        break;
    case NavGlyph::wallet:
        g.rect(3, 6, 18, 14, 2);
        g.poly({{5, 6}, {16, 3}, {17, 6}});
        g.circle(16.5, 13, 1);
        break;
    case NavGlyph::settings:
        g.circle(12, 12, 3);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            g.line(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
        }
        g.circle(12, 12, 6.5);
        break;
    }
}

} // namespace tolvik
