#include "widgets/ui/controls/glyph_icon.h"

#include "core/theme/theme_fonts.h"
#include "widgets/ui/controls/app_glyph.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTransform>

namespace tolvik {
namespace {

void expectRectNear(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), 0.02);
    EXPECT_NEAR(actual.top(), expected.top(), 0.02);
    EXPECT_NEAR(actual.right(), expected.right(), 0.02);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.02);
}

TEST(AppFilledIcon, GlyphShapesBulgeTheRightWay)
{
    ASSERT_FALSE(filledGlyphFor(0xE000).has_value());
    const auto heart = filledGlyphFor(kIconHeart);
    const auto bookmark = filledGlyphFor(kIconBookmark);
    const auto pin = filledGlyphFor(kIconPin);
    ASSERT_TRUE(heart && bookmark && pin);

    // Lobes rise to y = 4 (circles about (7.5, 9.5) and (16.5, 9.5)); the tip dips to y = 21.
    expectRectNear(heart->body.boundingRect(),
                   QRectF(QPointF(2, 4), QPointF(22, 21)));
    EXPECT_TRUE(heart->strokeOnly.isEmpty());
    // The small dip between the lobes points down, into the heart.
    EXPECT_FALSE(heart->body.contains(QPointF(12, 5.6)));
    EXPECT_TRUE(heart->body.contains(QPointF(12, 7)));

    expectRectNear(bookmark->body.boundingRect(), QRectF(QPointF(5, 3), QPointF(19, 21)));
    // The notch at the bottom is cut upwards.
    EXPECT_TRUE(bookmark->body.contains(QPointF(12, 17.8)));
    EXPECT_FALSE(bookmark->body.contains(QPointF(12, 18.5)));

    // The head's round ends reach 6 and 18; the base spans 5..19.
    expectRectNear(pin->body.boundingRect(), QRectF(QPointF(5, 2), QPointF(19, 17)));
    EXPECT_TRUE(pin->body.contains(QPointF(17.5, 4)));
    EXPECT_TRUE(pin->body.contains(QPointF(12, 8.5)));
    EXPECT_FALSE(pin->body.contains(QPointF(7, 8.5)));

    // At 16 points the needle runs from (8, 11.33) to (8, 14.67).
    const QPainterPath needle = QTransform::fromScale(16.0 / 24, 16.0 / 24).map(pin->strokeOnly);
    ASSERT_EQ(needle.elementCount(), 2);
    EXPECT_NEAR(needle.elementAt(0).x, 8, 1e-9);
    EXPECT_NEAR(needle.elementAt(0).y, 11.3333, 1e-3);
    EXPECT_NEAR(needle.elementAt(1).x, 8, 1e-9);
    EXPECT_NEAR(needle.elementAt(1).y, 14.6667, 1e-3);
}

TEST(AppFilledIcon, FillsOnlyTheThreeGlyphsWhenAsked)
{
    struct Case { char32_t icon; bool filled; bool drawsFilled; };
    const Case cases[] = {
        {kIconHeart, true, true}, {kIconBookmark, true, true}, {kIconPin, true, true},
        {kIconHeart, false, false}, {0xE1D8, true, false},
    };
    for (const Case& c : cases) {
        AppFilledIcon icon(c.icon, c.filled, 24);
        EXPECT_EQ(icon.drawsFilledGlyph(), c.drawsFilled) << std::hex << unsigned(c.icon) << " " << c.filled;
    }
}

TEST(AppFilledIcon, PaintsInTheGivenOrAmbientColour)
{
    AppFilledIcon given(kIconHeart, true, 24, QColor(200, 0, 80));
    const QImage a = given.grab().toImage();
    EXPECT_EQ(a.pixelColor(12 * a.devicePixelRatio(), 12 * a.devicePixelRatio()).rgb(), QColor(200, 0, 80).rgb());

    AppFilledIcon ambient(kIconBookmark, true, 24);
    QPalette palette = ambient.palette();
    palette.setColor(QPalette::WindowText, QColor(10, 120, 30));
    ambient.setPalette(palette);
    EXPECT_EQ(ambient.effectiveColor(), QColor(10, 120, 30));
    const QImage b = ambient.grab().toImage();
    EXPECT_EQ(b.pixelColor(12 * b.devicePixelRatio(), 10 * b.devicePixelRatio()).rgb(), QColor(10, 120, 30).rgb());
}

// The ink's bounds in an image, or an empty rect when nothing was drawn.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(AppGlyph, DrawsWhereACentredOneGlyphTextWouldAndNothingForAMissingGlyph)
{
    ThemeFonts::ensureLoaded();
    const auto paint = [](auto draw) {
        QImage image(QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    struct Case { char32_t glyph; double size; QRectF box; };
    const Case cases[] = {{glyphs::kPlus, 14, QRectF(4, 4, 20, 20)},
                          {glyphs::kChevronDown, 20, QRectF(10.5, 6.25, 24, 30)},
                          {glyphs::kMail, 16, QRectF(0, 0, 16, 16)}};
    for (const Case& c : cases) {
        const QImage drawn = paint([&](QPainter& p) { paintAppGlyph(p, c.box, c.glyph, c.size, Qt::black); });
        const QImage asText = paint([&](QPainter& p) {
            QFont font(ThemeFonts::iconFamily());
            font.setPixelSize(qRound(c.size));
            font.setStyleStrategy(QFont::NoFontMerging);
            p.setFont(font);
            p.setPen(Qt::black);
            p.translate(c.box.center());
            const char32_t cp[] = {c.glyph};
            p.drawText(QRectF(-c.size / 2, -c.size / 2, c.size, c.size), Qt::AlignCenter, QString::fromUcs4(cp, 1));
        });
        const QRect a = inkBounds(drawn), b = inkBounds(asText);
        ASSERT_FALSE(b.isEmpty()) << "the icon font lacks " << std::hex << quint32(c.glyph);
        EXPECT_LE(std::abs(a.left() - b.left()), 1) << std::hex << quint32(c.glyph);
        EXPECT_LE(std::abs(a.top() - b.top()), 1) << std::hex << quint32(c.glyph);
        EXPECT_LE(std::abs(a.width() - b.width()), 1) << std::hex << quint32(c.glyph);
        EXPECT_LE(std::abs(a.height() - b.height()), 1) << std::hex << quint32(c.glyph);
    }
    // A code point the font has no glyph for draws nothing (not a missing-glyph box).
    const QImage none = paint([](QPainter& p) { paintAppGlyph(p, QRectF(0, 0, 40, 40), 0xF8F0, 20, Qt::black); });
    EXPECT_TRUE(inkBounds(none).isEmpty());
}

} // namespace
} // namespace tolvik
