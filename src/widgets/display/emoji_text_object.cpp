#include "widgets/display/emoji_text_object.h"

#include "core/text/emoji_runs.h"
#include "core/theme/apple_typography.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tolvik {

QFont colourEmojiFont(const QFont& base)
{
    QFont font = base;
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    const QString emoji = colourEmojiFamily();
    families.removeAll(emoji);
    families.prepend(emoji.isEmpty() ? QStringLiteral("Noto Color Emoji") : emoji);
    font.setFamilies(families);
    return font;
}

namespace {

// What one emoji at one pixel size measures and looks like.
struct EmojiGlyph
{
    qreal advance = 0;
    qreal ascent = 0;
    qreal pad = 0; // room above and below the text's line for the glyph's own extent
    QImage image;  // made at first paint, at that device's pixel ratio
    qreal imageRatio = 0;
};

// Shared by every document: an emoji is shaped once per size. Long texts are laid out on the
// CPU pool too, so the table is guarded; a glyph's measures never change once made, and its
// picture is made and read only where it is painted, on the GUI thread.
struct EmojiGlyphTable
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<EmojiGlyph>> glyphs;
};

EmojiGlyphTable& emojiGlyphCache()
{
    static EmojiGlyphTable table;
    return table;
}

constexpr qsizetype kEmojiGlyphCacheLimit = 4096;

std::shared_ptr<EmojiGlyph> emojiGlyphFor(const QString& emoji, const QFont& font)
{
    EmojiGlyphTable& cache = emojiGlyphCache();
    // The whole font, not only its size: the ascent and advance differ by family and weight.
    const QString key = emoji + QLatin1Char('\x1f') + font.key();
    {
        const QMutexLocker lock(&cache.mutex);
        auto it = cache.glyphs.constFind(key);
        if (it != cache.glyphs.constEnd())
            return *it;
    }
    const QFontMetricsF metrics(font);
    auto glyph = std::make_shared<EmojiGlyph>();
    glyph->advance = QFontMetricsF(colourEmojiFont(font)).horizontalAdvance(emoji);
    glyph->ascent = metrics.ascent();
    glyph->pad = std::ceil(metrics.height() * 0.3);
    const QMutexLocker lock(&cache.mutex);
    if (cache.glyphs.size() >= kEmojiGlyphCacheLimit)
        cache.glyphs.clear();
    // Another thread may have made it meanwhile: the first one made stays.
    return *cache.glyphs.insert(key, cache.glyphs.value(key, glyph));
}

const QImage& emojiImageFor(EmojiGlyph& glyph, const QString& emoji, const QFont& font, qreal ratio)
{
    if (!glyph.image.isNull() && glyph.imageRatio == ratio)
        return glyph.image;
    const QFontMetricsF metrics(font);
    const QSizeF logical(std::ceil(glyph.advance) + 2, std::ceil(metrics.height()) + 2 * glyph.pad);
    QImage image((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(colourEmojiFont(font));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, glyph.pad + glyph.ascent), emoji);
    painter.end();
    glyph.image = image;
    glyph.imageRatio = ratio;
    return glyph.image;
}

} // namespace

qreal colourEmojiAdvance(const QString& emoji, const QFont& font)
{
    return emojiGlyphFor(emoji, font)->advance;
}

void drawColourEmoji(QPainter& painter, QPointF baseline, const QString& emoji, const QFont& font)
{
    // Held here: a clear of the table on another thread leaves this glyph whole.
    const std::shared_ptr<EmojiGlyph> glyph = emojiGlyphFor(emoji, font);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& image = emojiImageFor(*glyph, emoji, font, ratio);
    painter.drawImage(QPointF(baseline.x(), baseline.y() - glyph->ascent - glyph->pad), image);
}

void EmojiTextObject::install(QTextDocument& document)
{
    document.documentLayout()->registerHandler(kObjectType, new EmojiTextObject(&document));
}

void EmojiTextObject::insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    const QList<EmojiRun> runs = emojiRuns(text);
    if (runs.size() == 1 && !runs.first().emoji) {
        cursor.insertText(text, format);
        return;
    }
    for (const EmojiRun& run : runs) {
        const QString part = text.mid(run.start, run.length);
        if (!run.emoji) {
            cursor.insertText(part, format);
            continue;
        }
        QTextCharFormat object = format;
        object.setObjectType(kObjectType);
        object.setProperty(kEmojiProperty, part);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }
}

QString EmojiTextObject::textBetween(const QTextDocument& document, int from, int to)
{
    QString out;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        if (block.position() > from)
            out += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == kObjectType) {
                // Neighbouring objects of one format can share a fragment: one emoji a character.
                const QString emoji = format.property(kEmojiProperty).toString();
                for (int i = start; i < end; ++i)
                    out += emoji;
                continue;
            }
            out += fragment.text().mid(start - fragment.position(), end - start);
        }
    }
    return out;
}

QSizeF EmojiTextObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const QString emoji = format.property(kEmojiProperty).toString();
    const std::shared_ptr<EmojiGlyph> glyph = emojiGlyphFor(emoji, format.toCharFormat().font());
    // Standing on the baseline with the text's ascent keeps the line as high as its text.
    return {glyph->advance, glyph->ascent};
}

void EmojiTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                 const QTextFormat& format)
{
    // The object stands on the baseline: its bottom.
    drawColourEmoji(*painter, QPointF(rect.left(), rect.bottom()), format.property(kEmojiProperty).toString(),
                    format.toCharFormat().font());
}

} // namespace tolvik
