#include "widgets/display/clamped_text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <QPainter>

namespace tolvik {
namespace {

QFont clampedTestFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QImage clampedTestCanvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 248, 240));
    return image;
}

// What the widget paints, through render (its own paint event).
QImage clampedRendered(ClampedText& label, int width, int height)
{
    label.resize(width, height);
    QImage image = clampedTestCanvas(label.size());
    QPainter painter(&image);
    label.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The lines at `width` drawn by the painter itself, one baseline a line.
QImage clampedExpected(const ClampedText& label, int width, int height, Qt::LayoutDirection direction,
                       QMargins margins = {})
{
    QImage image = clampedTestCanvas(QSize(width, height));
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    painter.setFont(clampedTestFont());
    painter.setPen(QColor(30, 34, 40));
    const QFontMetrics metrics(clampedTestFont());
    int y = margins.top() + metrics.ascent();
    for (const QString& line : label.linesAt(width - margins.left() - margins.right())) {
        painter.drawText(margins.left(), y, line);
        y += metrics.lineSpacing();
    }
    return image;
}

// Painted lines are shaped once and drawn again; each must look as the painter draws it.
TEST(ClampedTextTest, PaintsEachLineAsThePainterDrawsIt)
{
    struct Case
    {
        const char* name;
        QString text;
        int maxLines;
        int width;
        QMargins margins;
    };
    const Case cases[] = {
        {"one line", QStringLiteral("launch-checklist.pdf"), 1, 220},
        {"cut", QStringLiteral("a file name far longer than the card it sits in.docx"), 1, 120},
        {"accents", QStringLiteral("Zoë Ångström-Núñez • 2.0 KB"), 1, 240},
        {"other script", QStringLiteral("計画書 final"), 1, 200},
        {"wrapped", QStringLiteral("Notes for the launch with owners, dates and the one thing left to confirm"), 3, 140},
        {"tab", QStringLiteral("a\tb and c"), 2, 200},
        {"margins", QStringLiteral("Notes for the launch with owners and dates"), 2, 160, QMargins(6, 3, 4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClampedText label(c.text, [] { return clampedTestFont(); }, [] { return QColor(30, 34, 40); }, c.maxLines);
        label.setContentsMargins(c.margins);
        const int height = 3 * QFontMetrics(clampedTestFont()).lineSpacing() + c.margins.top();
        const QImage expected = clampedExpected(label, c.width, height, Qt::LeftToRight, c.margins);
        EXPECT_TRUE(clampedRendered(label, c.width, height) == expected);
        // The second paint draws the lines shaped by the first.
        EXPECT_TRUE(clampedRendered(label, c.width, height) == expected);
    }
}

// A recycled label given another text or width lays out again and never paints the old lines.
TEST(ClampedTextTest, NewTextOrWidthLaysOutAgain)
{
    const auto font = [] { return clampedTestFont(); };
    const auto ink = [] { return QColor(30, 34, 40); };
    const int height = 2 * QFontMetrics(clampedTestFont()).lineSpacing();
    ClampedText label(QStringLiteral("plan.docx"), font, ink, 2);
    const QImage first = clampedRendered(label, 200, height);

    label.setText(QStringLiteral("a budget spreadsheet with a long name.xlsx"));
    EXPECT_EQ(label.text(), QStringLiteral("a budget spreadsheet with a long name.xlsx"));
    ClampedText fresh(label.text(), font, ink, 2);
    const QImage second = clampedRendered(label, 200, height);
    EXPECT_FALSE(second == first);
    EXPECT_TRUE(second == clampedRendered(fresh, 200, height));
    EXPECT_EQ(label.linesAt(200), fresh.linesAt(200));
    EXPECT_EQ(label.sizeHint(), fresh.sizeHint());

    // Narrower: wraps onto the second line, as a new label would.
    EXPECT_EQ(label.linesAt(90).size(), 2);
    EXPECT_EQ(label.heightForWidth(90), height);
    EXPECT_TRUE(clampedRendered(label, 90, height) == clampedRendered(fresh, 90, height));
    EXPECT_FALSE(clampedRendered(label, 90, height) == second);

    // Back to the first text: its lines, not the ones kept for the second.
    label.setText(QStringLiteral("plan.docx"));
    EXPECT_TRUE(clampedRendered(label, 200, height) == first);
    EXPECT_EQ(label.heightForWidth(200), height / 2);
}

} // namespace
} // namespace tolvik
