#include "widgets/display/clamped_text.h"
#include "widgets/display/emoji_text_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace tolvik {
namespace {

TEST(EmojiTextObject, EachEmojiIsOneObjectAndTheTextReadsBackWhole)
{
    QTextDocument document;
    EmojiTextObject::install(document);
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(QStringLiteral("link:1"));
    const QString first = QStringLiteral("Nice \U0001F389\U0001F389 work \U0001F44D\U0001F3FD");
    EmojiTextObject::insertText(cursor, first, format);
    cursor.insertBlock();
    EmojiTextObject::insertText(cursor, QStringLiteral("plain \U0001F1E9\U0001F1EA"), QTextCharFormat());

    const QString plain = document.toPlainText();
    EXPECT_EQ(plain.count(QChar::ObjectReplacementCharacter), 4);
    EXPECT_FALSE(plain.contains(QStringLiteral("\U0001F389")));
    // Objects keep the format they stand in for, links included.
    QTextCursor at(&document);
    at.setPosition(6);
    EXPECT_EQ(at.charFormat().anchorHref(), QStringLiteral("link:1"));

    const int end = document.characterCount() - 1;
    EXPECT_EQ(EmojiTextObject::textBetween(document, 0, end), first + QStringLiteral("\nplain \U0001F1E9\U0001F1EA"));
    // From the second party popper to "wo".
    EXPECT_EQ(EmojiTextObject::textBetween(document, 6, 10), QStringLiteral("\U0001F389 wo"));
}

QFont emojiTestFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    return font;
}

// Lines are cut between graphemes: an emoji is drawn whole or not at all.
bool emojiTestSplitsNoPair(const QString& line)
{
    return line.isEmpty() || !line.back().isHighSurrogate();
}

// One emoji at one pixel size in two families stands on each family's own ascent:
// a measure kept for the first must not serve the second.
TEST(EmojiTextObject, EachFontOfOneSizeMeasuresItsOwnEmoji)
{
    QFont first(QStringLiteral("DejaVu Sans"));
    first.setPixelSize(15);
    const qreal firstAscent = QFontMetricsF(first).ascent();
    QFont second;
    for (const QString& family : QFontDatabase::families()) {
        QFont candidate(family);
        candidate.setPixelSize(15);
        if (std::abs(QFontMetricsF(candidate).ascent() - firstAscent) >= 1) {
            second = candidate;
            break;
        }
    }
    if (second.pixelSize() != 15)
        GTEST_SKIP() << "no two families of different ascents on this machine";

    EmojiTextObject objects;
    QTextCharFormat format;
    format.setProperty(EmojiTextObject::kEmojiProperty, QStringLiteral("\U0001F9ED"));
    format.setFont(first);
    EXPECT_DOUBLE_EQ(objects.intrinsicSize(nullptr, 0, format).height(), firstAscent);
    format.setFont(second);
    EXPECT_DOUBLE_EQ(objects.intrinsicSize(nullptr, 0, format).height(), QFontMetricsF(second).ascent())
        << second.family().toStdString();
}

TEST(ClampedTextEmoji, OneLineCutsBetweenGraphemesAndKeepsShortTextWhole)
{
    const QString text = QStringLiteral("📄 Document  #12 👍🏽 with a caption that is long");
    ClampedText label(text, [] { return emojiTestFont(); }, [] { return QColor(Qt::black); }, 1);
    EXPECT_EQ(label.linesAt(2000), QStringList{text.simplified()});
    for (const int width : {20, 60, 110, 160, 240}) {
        const QStringList lines = label.linesAt(width);
        ASSERT_EQ(lines.size(), 1) << width;
        const QString line = lines.first();
        ASSERT_TRUE(line.endsWith(QChar(0x2026))) << width;
        const QString kept = line.chopped(1);
        EXPECT_TRUE(text.simplified().startsWith(kept)) << width;
        EXPECT_TRUE(emojiTestSplitsNoPair(kept)) << width;
    }
    // Wider room keeps at least as much.
    EXPECT_LE(label.linesAt(110).first().size(), label.linesAt(240).first().size());
    // The emoji counts in the width a layout is offered.
    ClampedText plain(QStringLiteral("Document"), [] { return emojiTestFont(); }, [] { return QColor(Qt::black); }, 1);
    ClampedText withEmoji(QStringLiteral("Document 👍👍👍"), [] { return emojiTestFont(); },
                          [] { return QColor(Qt::black); }, 1);
    EXPECT_GT(withEmoji.sizeHint().width(), plain.sizeHint().width() + 20);
}

TEST(ClampedTextEmoji, WrappedLinesReadBackTheTextAndTheLastIsCut)
{
    const QString text = QStringLiteral(
        "Launch 🚀 notes for the team 🎉 with owners and dates 📅 and one more line of words");
    ClampedText wide(text, [] { return emojiTestFont(); }, [] { return QColor(Qt::black); }, 20);
    const QStringList all = wide.linesAt(120);
    ASSERT_GT(all.size(), 2);
    EXPECT_EQ(all.join(u' ').simplified(), text.simplified());
    for (const QString& line : all)
        EXPECT_TRUE(emojiTestSplitsNoPair(line)) << line.toStdString();

    ClampedText clamped(text, [] { return emojiTestFont(); }, [] { return QColor(Qt::black); }, 2);
    const QStringList two = clamped.linesAt(120);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.first(), all.first());
    EXPECT_TRUE(two.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(clamped.heightForWidth(120), 2 * QFontMetrics(emojiTestFont()).lineSpacing());
}

TEST(ClampedTextEmoji, PaintsTheEmojiInColour)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji font on this machine";
    ClampedText label(QStringLiteral("ok 🍅"), [] { return emojiTestFont(); }, [] { return QColor(Qt::black); },
                      1);
    label.resize(label.sizeHint());
    const QImage image = label.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.hsvSaturation() > 120)
                ++coloured;
        }
    }
    // Black text alone has no saturated pixels; the tomato does.
    EXPECT_GT(coloured, 20);
}

} // namespace
} // namespace tolvik
