#pragma once

#include <QObject>
#include <QSizeF>
#include <QTextObjectInterface>

class QFont;
class QPainter;
class QPointF;
class QRectF;
class QString;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;
class QTextFormat;

namespace tolvik {

// `base` with the colour emoji family first: a text font's outline glyph must
// not win the fallback, and a skin tone or joined family only forms in it.
QFont colourEmojiFont(const QFont& base);

// One colour emoji measured and drawn from the cache the text objects use:
// text that paints itself (labels) avoids Qt shaping the colour glyph.
qreal colourEmojiAdvance(const QString& emoji, const QFont& font);
// Draws `emoji` with its left edge at `baseline.x()` on the baseline `baseline.y()`.
void drawColourEmoji(QPainter& painter, QPointF baseline, const QString& emoji, const QFont& font);

// Colour emoji inside a QTextDocument as inline objects drawn from images of
// our own. Qt 6.4's FreeType engine decodes a colour glyph's PNG every time a
// text holding it is shaped (its glyph cache never serves colour glyphs for
// advances), so a message with two emoji took milliseconds to lay out; an
// object is measured and drawn from a cache made once per emoji and size.
class EmojiTextObject final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 17;
    // The format property that holds the emoji's own characters.
    static constexpr int kEmojiProperty = QTextFormat::UserProperty + 17;

    using QObject::QObject;

    // Makes `document` draw the emoji objects (the handler is the document's child).
    static void install(QTextDocument& document);
    // Inserts `text` with `format`, each colour emoji as an object of the format's font.
    static void insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format);
    // The document's characters in [from, to) with its emoji objects written out again.
    static QString textBetween(const QTextDocument& document, int from, int to);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};

} // namespace tolvik
