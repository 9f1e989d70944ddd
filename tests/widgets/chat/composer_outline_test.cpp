#include "widgets/chat/composer/message_composer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>

namespace tolvik {
namespace {

// Every channel value under the outline, so a blend that rounds otherwise shows.
QImage outlineTestBackground(QSize size, double ratio, QImage::Format format)
{
    QImage image(size * ratio, format);
    image.setDevicePixelRatio(ratio);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 v = random.generate();
            const int a = format == QImage::Format_RGB32 ? 255 : int(v >> 24);
            line[x] = qPremultiply(qRgba(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff), a));
        }
    }
    return image;
}

struct OutlineCase
{
    const char* name;
    QRect box;
    double radius;
    QColor fill;
    QColor border;
    double ratio = 1;
    QImage::Format format = QImage::Format_RGB32;
    QPointF offset; // the painter's translation
};

QImage outlineTestPaint(const OutlineCase& c, ComposerOutlineStrokes* strokes)
{
    QImage image = outlineTestBackground(QSize(c.box.right() + 12, c.box.bottom() + 12), c.ratio, c.format);
    QPainter painter(&image);
    painter.translate(c.offset);
    paintComposerOutline(painter, c.box, c.radius, c.fill, c.border, strokes);
    return image;
}

int outlineTestDifferences(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// The kept pieces paint every pixel as the border drawn directly does, over any background,
// at any width, height, radius, colour and density, and wherever the box sits.
TEST(ComposerOutline, KeptPiecesPaintAsTheDirectStroke)
{
    const QColor surface(250, 250, 252);
    const QColor dark(28, 28, 30);
    const QList<OutlineCase> cases = {
        {"one line", QRect(12, 8, 628, 52), 24, surface, QColor(0, 0, 0, 26)},
        {"focused", QRect(12, 8, 628, 52), 24, surface, QColor(0, 0, 0, 64)},
        {"several runs and a remainder", QRect(3, 5, 1311, 52), 24, surface, QColor(0, 0, 0, 26)},
        {"narrower than one run", QRect(0, 0, 120, 52), 24, surface, QColor(0, 0, 0, 26)},
        {"just wide enough for the ends", QRect(4, 4, 52, 52), 24, surface, QColor(0, 0, 0, 26)},
        {"too narrow: drawn directly", QRect(4, 4, 30, 52), 24, surface, QColor(0, 0, 0, 26)},
        {"grown field", QRect(10, 10, 640, 148), 24, surface, QColor(0, 0, 0, 26)},
        {"pill (radius clamped)", QRect(10, 10, 400, 30), 24, surface, QColor(0, 0, 0, 40)},
        {"odd height pill", QRect(10, 10, 400, 31), 24, surface, QColor(0, 0, 0, 40)},
        {"square corners", QRect(10, 10, 400, 60), 0, surface, QColor(0, 0, 0, 40)},
        {"fractional radius", QRect(10, 10, 500, 60), 13.5, surface, QColor(0, 0, 0, 40)},
        {"dark, translucent fill", QRect(10, 10, 600, 52), 24, QColor(60, 60, 64, 200), QColor(255, 255, 255, 38), 1,
         QImage::Format_ARGB32_Premultiplied},
        {"opaque border", QRect(10, 10, 600, 52), 24, dark, QColor(90, 90, 96)},
        {"translated painter", QRect(0, 0, 600, 52), 24, surface, QColor(0, 0, 0, 26), 1, QImage::Format_RGB32,
         QPointF(7, 3)},
        {"translated by a fraction: drawn directly", QRect(0, 0, 600, 52), 24, surface, QColor(0, 0, 0, 26), 1,
         QImage::Format_RGB32, QPointF(7.5, 3.25)},
        {"twice the density", QRect(6, 6, 628, 52), 24, surface, QColor(0, 0, 0, 26), 2},
        {"three times the density", QRect(6, 6, 300, 52), 24, surface, QColor(0, 0, 0, 26), 3},
        {"a fractional density: drawn directly", QRect(6, 6, 300, 52), 24, surface, QColor(0, 0, 0, 26), 1.5},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage direct = outlineTestPaint(c, nullptr);
        ComposerOutlineStrokes strokes;
        const QImage first = outlineTestPaint(c, &strokes);
        EXPECT_EQ(outlineTestDifferences(direct, first), 0);
        // The second paint takes the kept pieces.
        const QImage again = outlineTestPaint(c, &strokes);
        EXPECT_EQ(outlineTestDifferences(direct, again), 0);
    }
}

// Pieces are kept per height and look (a few at a time), not per width: a wider window reuses them.
TEST(ComposerOutline, PiecesAreKeptPerHeightAndLook)
{
    ComposerOutlineStrokes strokes;
    const QColor fill(250, 250, 252);
    const QColor rest(0, 0, 0, 26);
    const QColor focused(0, 0, 0, 64);
    const auto paint = [&](QRect box, const QColor& border) {
        QImage image(box.size() + QSize(box.x() + 1, box.y() + 1), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintComposerOutline(painter, box, 24, fill, border, &strokes);
    };
    paint(QRect(0, 0, 628, 52), rest);
    paint(QRect(0, 0, 1040, 52), rest);
    paint(QRect(4, 9, 300, 52), rest);
    EXPECT_EQ(strokes.keptCount(), 1);
    paint(QRect(0, 0, 628, 52), focused);
    paint(QRect(0, 0, 628, 76), focused);
    EXPECT_EQ(strokes.keptCount(), 3);
    for (int height = 80; height < 90; ++height)
        paint(QRect(0, 0, 628, height), rest);
    EXPECT_EQ(strokes.keptCount(), 4);

    // Not kept where drawn directly.
    ComposerOutlineStrokes unused;
    QImage image(QSize(700, 60), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.translate(0.5, 0);
    paintComposerOutline(painter, QRect(0, 0, 628, 52), 24, fill, rest, &unused);
    EXPECT_EQ(unused.keptCount(), 0);
}

} // namespace
} // namespace tolvik
