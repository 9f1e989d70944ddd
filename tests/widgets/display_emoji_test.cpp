#include "widgets/display/emoji_text_object.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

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

} // namespace
} // namespace tolvik
