#include "widgets/chat/composer/composer_field.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

namespace tolvik {
namespace {

// As the composer dresses its field: no frame, a transparent sheet, a half-strength hint.
void composerFieldDress(AtomTextEdit& field, const QString& hint, QSize size)
{
    field.setAcceptRichText(false);
    field.setFrameShape(QFrame::NoFrame);
    field.setStyleSheet(QStringLiteral("QTextEdit { border: none; background: transparent; }"));
    QFont font;
    font.setPixelSize(15);
    field.setFont(font);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor(20, 20, 24));
    QColor colour(110, 110, 120);
    colour.setAlphaF(0.5);
    palette.setColor(QPalette::PlaceholderText, colour);
    field.setPalette(palette);
    field.setPlaceholderText(hint);
    field.resize(size);
}

QImage composerFieldRender(AtomTextEdit& field)
{
    QImage image(field.size(), QImage::Format_RGB32);
    image.fill(QColor(244, 245, 247));
    field.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The hint drawn from its kept line lands as the text edit draws it; hints that wrap, that
// read right to left, and fields with text are drawn by the text edit itself.
TEST(ComposerFieldTest, DrawsItsHintAsTheTextEditDoes)
{
    struct Case
    {
        const char* name;
        QString hint;
        QString text;
        QSize size;
        bool kept;
    };
    const QList<Case> cases = {
        {"room hint", QStringLiteral("Message #design-reviews"), {}, {498, 32}, true},
        {"person hint", QStringLiteral("Message Zoë Ångström"), {}, {300, 32}, true},
        {"wrapping hint", QStringLiteral("Message a room whose name is far too long for this field"), {}, {180, 60}, true},
        {"right to left", QStringLiteral("שלום עולם"), {}, {300, 32}, false},
        {"with text", QStringLiteral("Message #general"), QStringLiteral("draft"), {300, 32}, false},
    };
    for (const Case& c : cases) {
        AtomTextEdit plain;
        ComposerField field;
        composerFieldDress(plain, c.hint, c.size);
        composerFieldDress(field, c.hint, c.size);
        plain.setRawText(c.text);
        field.setRawText(c.text);
        EXPECT_EQ(field.drawsKeptHint(), c.kept) << c.name;
        const QImage expected = composerFieldRender(plain);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE(composerFieldRender(field) == expected) << c.name << ", pass " << pass;
    }
}

} // namespace
} // namespace tolvik
