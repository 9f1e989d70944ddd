#include "widgets/display/row_text_lines.h"
#include "widgets/display/shaped_line_label.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <functional>
#include <utility>

namespace tolvik {
namespace {

QFont labelTestFont(int pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

struct LabelCase
{
    const char* name;
    QString text;
    QFont font;
    QMargins margins;
    std::function<void(QLabel&)> setUp; // applied to both labels
};

void labelTestDress(QLabel& label, const LabelCase& c)
{
    label.setTextFormat(Qt::PlainText);
    label.setFont(c.font);
    label.setContentsMargins(c.margins);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(60, 64, 72));
    label.setPalette(palette);
    if (c.setUp)
        c.setUp(label);
    label.setText(c.text);
}

QImage labelTestRender(QLabel& label, QSize size)
{
    label.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    label.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Sized and painted as QLabel sizes and paints the same text: the one-line path and every
// label it hands back to QLabel alike.
TEST(ShapedLineLabelTest, SizesAndPaintsAsQLabelDoes)
{
    const QList<LabelCase> cases = {
        {"title", QStringLiteral("Design review"), labelTestFont(15, 600), {}, {}},
        {"status", QStringLiteral("Ada Lind, Noor Haddad and 3 others"), labelTestFont(12, 400), {}, {}},
        {"margins", QStringLiteral("No threads yet"), labelTestFont(13, 400), {16, 8, 16, 8}, {}},
        {"accents", QStringLiteral("Zoë Ångström-Núñez"), labelTestFont(15, 600), {}, {}},
        {"disabled", QStringLiteral("Read only"), labelTestFont(13, 400), {}, [](QLabel& l) { l.setEnabled(false); }},
        {"minimum size", QStringLiteral("ok"), labelTestFont(13, 400), {}, [](QLabel& l) { l.setMinimumSize(60, 30); }},
        // Handed to QLabel.
        {"right to left", QStringLiteral("שלום עולם"), labelTestFont(13, 400), {}, {}},
        {"wrapped", QStringLiteral("words that wrap in a narrow label"), labelTestFont(13, 400), {},
         [](QLabel& l) { l.setWordWrap(true); }},
        {"centred", QStringLiteral("Centred"), labelTestFont(13, 400), {}, [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"framed", QStringLiteral("Framed"), labelTestFont(13, 400), {}, [](QLabel& l) { l.setFrameStyle(QFrame::Box); }},
        {"tab", QStringLiteral("a\tb"), labelTestFont(13, 400), {}, {}},
        {"empty", QString(), labelTestFont(13, 400), {}, {}},
    };
    for (const LabelCase& c : cases) {
        QLabel plain;
        ShapedLineLabel shaped;
        labelTestDress(plain, c);
        labelTestDress(shaped, c);
        EXPECT_EQ(shaped.sizeHint(), plain.sizeHint()) << c.name;
        EXPECT_EQ(shaped.minimumSizeHint(), plain.minimumSizeHint()) << c.name;
        const QSize size = plain.sizeHint().expandedTo(QSize(40, 20)) + QSize(12, 6);
        const QImage expected = labelTestRender(plain, size);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE(labelTestRender(shaped, size) == expected) << c.name << ", pass " << pass;
    }
}

// Under style sheets the label paints as QLabel does: from its kept line where no rule can
// reach a label, by QLabel where one may.
TEST(ShapedLineLabelTest, PaintsAsQLabelDoesUnderStyleSheets)
{
    const QList<std::pair<const char*, QString>> sheets = {
        {"other types", QStringLiteral("QPushButton { color: red; } QScrollBar::handle { background: blue; } "
                                       "QWidget#host QToolButton:hover { color: green; }")},
        {"labels", QStringLiteral("QLabel { color: rgb(200, 0, 0); }")},
        {"frames", QStringLiteral("QFrame { color: rgb(0, 120, 0); }")},
        {"by name", QStringLiteral("#line { color: rgb(0, 0, 200); }")},
        {"everything", QStringLiteral("* { color: rgb(120, 0, 120); }")},
        {"commented", QStringLiteral("/* QLabel { color: red; } */ QPushButton { color: red; }")},
    };
    for (const auto& [name, sheet] : sheets) {
        const LabelCase c{name, QStringLiteral("Design review"), labelTestFont(15, 600), {}, {}};
        QWidget plainHost;
        QWidget shapedHost;
        plainHost.setObjectName(QStringLiteral("host"));
        shapedHost.setObjectName(QStringLiteral("host"));
        plainHost.setStyleSheet(sheet);
        shapedHost.setStyleSheet(sheet);
        auto* plain = new QLabel(&plainHost);
        auto* shaped = new ShapedLineLabel({}, &shapedHost);
        plain->setObjectName(QStringLiteral("line"));
        shaped->setObjectName(QStringLiteral("line"));
        labelTestDress(*plain, c);
        labelTestDress(*shaped, c);
        EXPECT_EQ(shaped->sizeHint(), plain->sizeHint()) << name;
        const QSize size = plain->sizeHint() + QSize(12, 6);
        const QImage expected = labelTestRender(*plain, size);
        EXPECT_TRUE(labelTestRender(*shaped, size) == expected) << name;
    }
}

// A text measured through the label is the line its paint draws: shaped once for both.
TEST(ShapedLineLabelTest, PaintsTheLineItMeasured)
{
    auto lines = std::make_shared<RowTextLines>(8);
    ShapedLineLabel label(lines);
    label.setFont(labelTestFont(15, 600));
    const QString title = QStringLiteral("Quarterly planning");
    const std::optional<double> advance = label.advance(title);
    ASSERT_TRUE(advance.has_value());
    EXPECT_GT(*advance, 0);
    label.setText(title);
    const qint64 reusedBefore = lines->reusedDraws();
    (void)labelTestRender(label, label.sizeHint() + QSize(4, 4));
    EXPECT_EQ(lines->reusedDraws(), reusedBefore + 1);
    EXPECT_EQ(lines->size(), 1);

    // Texts it hands to QLabel have no kept advance.
    EXPECT_FALSE(label.advance(QStringLiteral("two\nlines")).has_value());
    EXPECT_FALSE(label.advance(QStringLiteral("שלום")).has_value());
}

} // namespace
} // namespace tolvik
