#include "widgets/ui/text/app_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace tolvik {
namespace {

QFont directionTestFont()
{
    QFont font;
    font.setPixelSize(16);
    return font;
}

// Where a cut line's ellipsis was drawn, read from the ink: letters reach well above the
// baseline, the ellipsis's dots do not. Looks at the outermost inked columns of one line; the
// titles below begin with a tall letter.
struct InkEnds
{
    bool tallAtLeft = false;
    bool tallAtRight = false;
    bool inked = false;
};

InkEnds inkEndsOf(const QImage& image, const QFont& font, int lineTop = 0)
{
    const QFontMetrics metrics(font);
    // Above this row only letters draw: the dots sit on the baseline.
    const int tallBelow = lineTop + metrics.ascent() - metrics.xHeight() * 3 / 5;
    const int bottom = std::min(image.height(), lineTop + metrics.height());
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = lineTop; y < bottom; ++y)
            if (dark(x, y)) {
                left = left < 0 ? x : left;
                right = x;
            }
    InkEnds ends;
    if (left < 0)
        return ends;
    ends.inked = true;
    constexpr int kEdge = 4;
    for (int y = lineTop; y < tallBelow; ++y)
        for (int i = 0; i < kEdge; ++i) {
            ends.tallAtLeft = ends.tallAtLeft || dark(left + i, y);
            ends.tallAtRight = ends.tallAtRight || dark(right - i, y);
        }
    return ends;
}

QImage renderWidget(QWidget& widget, QSize size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

struct DirectionCase
{
    const char* name;
    QString text;
    bool rightToLeft;
};

const QList<DirectionCase>& directionCases()
{
    static const QList<DirectionCase> cases = {
        {"Hebrew", QStringLiteral("תכנון השקה של הגרסה החדשה עם צוות העיצוב והפיתוח ביחד"), true},
        {"Arabic", QStringLiteral("الخطة الجديدة لإطلاق المنتج مع فريق التصميم والتطوير في الأسبوع القادم"), true},
        {"Latin", QStringLiteral("Launch planning with the design and engineering teams next week"), false},
        {"Hebrew with a Latin word inside", QStringLiteral("תכנון Roadmap של הרבעון הבא עם כל הצוותים יחד"), true},
    };
    return cases;
}

// A long title cut to a narrow width ends in its ellipsis where its text ends: at the left for
// Hebrew and Arabic, at the right for Latin; its first words stay shown.
TEST(TextInItsDirection, ACutTitleEndsInItsEllipsisWhereItsTextEnds)
{
    const QFont font = directionTestFont();
    for (const DirectionCase& c : directionCases()) {
        SCOPED_TRACE(c.name);
        for (const int lines : {1, 2}) {
            SCOPED_TRACE(lines);
            OverflowTooltipText title(c.text, font, lines, c.text);
            title.setColor(Qt::black);
            const int width = 150;
            const QImage image = renderWidget(title, QSize(width, title.heightForWidth(width)));
            ASSERT_TRUE(title.overflowsAt(width));
            const int lastLine = (lines - 1) * QFontMetrics(font).lineSpacing();
            const InkEnds ends = inkEndsOf(image, font, lastLine);
            ASSERT_TRUE(ends.inked);
            // The ellipsis is the short end; the letters reach up at the other.
            EXPECT_EQ(ends.tallAtLeft, !c.rightToLeft);
            EXPECT_EQ(ends.tallAtRight, c.rightToLeft);
        }
    }
}

// The line drawn by hand (the thread list's and crumbs' labels) follows the same rule.
TEST(TextInItsDirection, ADrawnLineTakesTheTextsDirection)
{
    const QFont font = directionTestFont();
    const QFontMetrics metrics(font);
    for (const DirectionCase& c : directionCases()) {
        SCOPED_TRACE(c.name);
        QImage image(160, metrics.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QString shown = metrics.elidedText(c.text, Qt::ElideRight, image.width());
            ASSERT_NE(shown, c.text);
            drawTextInItsDirection(painter, QRectF(image.rect()), shown, Qt::AlignLeft | Qt::AlignVCenter, &c.text);
        }
        const InkEnds ends = inkEndsOf(image, font);
        ASSERT_TRUE(ends.inked);
        EXPECT_EQ(ends.tallAtLeft, !c.rightToLeft);
        EXPECT_EQ(ends.tallAtRight, c.rightToLeft);
    }
}

} // namespace
} // namespace tolvik
