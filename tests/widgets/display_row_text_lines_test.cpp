#include "widgets/display/row_text_lines.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <functional>

namespace tolvik {
namespace {

QImage rowTextImage(const std::function<void(QPainter&)>& paint)
{
    QImage image(160, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    return image;
}

QFont rowTextFont(int pixelSize, int weight, bool italic)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

struct RowTextCase
{
    const char* name;
    QString text;
    QFont font;
    QRectF rect;
    int flags;
    QTransform transform;
};

// Each case drawn by the painter and through the shaped lines, pixel for pixel,
// the second time from the line shaped the first time.
TEST(RowTextLinesTest, DrawsEveryPixelAsThePainterDoes)
{
    const QList<RowTextCase> cases = {
        {"left", QStringLiteral("Ada Lovelace"), rowTextFont(13, 600, false), {4, 3, 120, 18}, Qt::AlignLeft | Qt::AlignVCenter, {}},
        {"fractional", QStringLiteral("12:05"), rowTextFont(12, 400, false), {10.3, 7.6, 40.25, 16}, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, {}},
        {"translated", QStringLiteral("• edited"), rowTextFont(12, 400, true), {0, 0, 60, 16}, Qt::AlignLeft | Qt::AlignVCenter, QTransform::fromTranslate(13.7, 9.2)},
        {"centred", QStringLiteral("Queued"), rowTextFont(10, 400, false), {20.5, 5, 51, 16}, Qt::AlignCenter, {}},
        {"right bottom", QStringLiteral("Yesterday"), rowTextFont(12, 700, false), {2, 2, 140.5, 30}, Qt::AlignRight | Qt::AlignBottom, {}},
        {"top", QStringLiteral("via Mail"), rowTextFont(11, 400, false), {3, 1.5, 90, 30}, Qt::AlignLeft | Qt::AlignTop, {}},
        {"clipped", QStringLiteral("A sender name far wider than its box"), rowTextFont(13, 600, false), {5, 4, 70, 12}, Qt::AlignLeft | Qt::AlignVCenter, {}},
        {"trailing spaces", QStringLiteral("Dismiss  "), rowTextFont(12, 500, false), {8, 8, 80, 16}, Qt::AlignCenter, {}},
        {"accents", QStringLiteral("Zoë Ångström-Núñez"), rowTextFont(13, 600, false), {4, 4, 150, 18}, Qt::AlignLeft | Qt::AlignVCenter, {}},
        {"right to left text", QStringLiteral("שלום עולם"), rowTextFont(13, 400, false), {4, 4, 120, 18}, Qt::AlignLeft | Qt::AlignVCenter, {}},
        {"scaled", QStringLiteral("Forwarded"), rowTextFont(11, 400, true), {3.25, 2.5, 60, 14}, Qt::AlignLeft | Qt::AlignVCenter, QTransform::fromScale(2, 2)},
        {"point size", QStringLiteral("Sam Hill"), QFont(QStringLiteral("Sans"), 10), {6, 6, 100, 20}, Qt::AlignHCenter | Qt::AlignVCenter, {}},
        // Handed to the painter unchanged.
        {"line break", QStringLiteral("two\nlines"), rowTextFont(12, 400, false), {4, 4, 100, 36}, Qt::AlignLeft | Qt::AlignTop, {}},
        {"wrapping", QStringLiteral("words that wrap in a box"), rowTextFont(12, 400, false), {4, 4, 60, 40}, Qt::AlignLeft | Qt::TextWordWrap, {}},
        {"tab", QStringLiteral("a\tb"), rowTextFont(12, 400, false), {4, 4, 100, 20}, Qt::AlignLeft | Qt::AlignVCenter, {}},
    };
    RowTextLines lines;
    for (const RowTextCase& c : cases) {
        const auto paintWith = [&c](const std::function<void(QPainter&)>& drawText) {
            return rowTextImage([&](QPainter& p) {
                p.setTransform(c.transform);
                p.setFont(c.font);
                p.setPen(QColor(40, 44, 52));
                drawText(p);
            });
        };
        const QImage expected = paintWith([&c](QPainter& p) { p.drawText(c.rect, c.flags, c.text); });
        for (int pass = 0; pass < 2; ++pass) {
            const QImage drawn = paintWith([&](QPainter& p) { lines.draw(p, c.rect, c.flags, c.text); });
            EXPECT_TRUE(drawn == expected) << c.name << ", pass " << pass;
        }
    }
    // Lines shaped once are drawn again without shaping.
    EXPECT_GE(lines.reusedDraws(), 12);
}

TEST(RowTextLinesTest, KeepsOneLinePerTextFontAndDirectionUpToItsCapacity)
{
    RowTextLines lines(3);
    const QFont regular = rowTextFont(12, 400, false);
    const QFont bold = rowTextFont(12, 700, false);
    QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QRectF box(0, 0, 80, 20);
    const auto draw = [&](const QFont& font, const QString& text, Qt::LayoutDirection direction = Qt::LeftToRight) {
        painter.setFont(font);
        painter.setLayoutDirection(direction);
        lines.draw(painter, box, Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    draw(regular, QStringLiteral("Ada"));
    draw(bold, QStringLiteral("Ada"));
    draw(regular, QStringLiteral("Ada"), Qt::LayoutDirectionAuto);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.reusedDraws(), 0);

    draw(regular, QStringLiteral("Ada"));
    EXPECT_EQ(lines.reusedDraws(), 1);
    // A fourth line lets the least recently drawn one (bold) go.
    draw(regular, QStringLiteral("Sam"));
    EXPECT_EQ(lines.size(), 3);
    draw(regular, QStringLiteral("Ada"));
    EXPECT_EQ(lines.reusedDraws(), 2);
    draw(bold, QStringLiteral("Ada"));
    EXPECT_EQ(lines.reusedDraws(), 2);

    // Empty texts and right-to-left painters are not kept.
    draw(regular, QString());
    draw(regular, QStringLiteral("Lee"), Qt::RightToLeft);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.reusedDraws(), 2);
}

// A text measured for a row is shaped there, and its draw reuses that line; the advance is the one
// the font's metrics give. Texts the plain call draws have none.
TEST(RowTextLinesTest, MeasuresTheAdvanceOfTheLineItsDrawThenReuses)
{
    struct Case
    {
        const char* name;
        QString text;
        QFont font;
    };
    const QList<Case> measured = {
        {"time", QStringLiteral("12:05"), rowTextFont(12, 400, false)},
        {"time of day", QStringLiteral("9:41 PM"), rowTextFont(12, 400, false)},
        {"name", QStringLiteral("Zoë Ångström-Núñez"), rowTextFont(13, 600, false)},
        {"italic", QStringLiteral("• edited"), rowTextFont(12, 400, true)},
        {"trailing spaces", QStringLiteral("Dismiss  "), rowTextFont(12, 500, false)},
    };
    RowTextLines lines;
    QImage image(160, 24, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setLayoutDirection(Qt::LeftToRight);
    const int dpi = image.logicalDpiY();
    for (const Case& c : measured) {
        // Measured in the font as the painter that draws it holds it.
        painter.setFont(c.font);
        const std::optional<double> advance = lines.advance(painter.font(), dpi, c.text);
        ASSERT_TRUE(advance.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(*advance, QFontMetricsF(painter.font()).horizontalAdvance(c.text)) << c.name;
        const int shaped = lines.size();
        const qint64 reused = lines.reusedDraws();
        lines.draw(painter, QRectF(0, 0, 160, 24), Qt::AlignLeft | Qt::AlignVCenter, c.text);
        EXPECT_EQ(lines.size(), shaped) << c.name;
        EXPECT_EQ(lines.reusedDraws(), reused + 1) << c.name;
    }

    QFont underlined = rowTextFont(12, 400, false);
    underlined.setUnderline(true);
    const QList<Case> plain = {
        {"empty", QString(), rowTextFont(12, 400, false)},
        {"line break", QStringLiteral("two\nlines"), rowTextFont(12, 400, false)},
        {"tab", QStringLiteral("a\tb"), rowTextFont(12, 400, false)},
        {"underlined", QStringLiteral("link"), underlined},
    };
    const int before = lines.size();
    for (const Case& c : plain)
        EXPECT_FALSE(lines.advance(c.font, dpi, c.text).has_value()) << c.name;
    EXPECT_EQ(lines.size(), before);
}

} // namespace
} // namespace tolvik
