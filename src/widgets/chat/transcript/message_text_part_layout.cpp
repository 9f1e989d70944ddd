#include "widgets/chat/transcript/message_text_part_layout.h"

#include "widgets/chat/transcript/message_text_layouts.h"

#include "core/text/emoji_runs.h"
#include "core/theme/app_tokens.h"
#include "widgets/display/emoji_text_object.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace tolvik {

namespace {

// The document keeps positions in 1/64 of a pixel and cuts each step to it, dropping
// the rest (toward zero, as its fixed point type does; not to the nearest): stacking
// lines the same way keeps both engines to the same 1/64 whatever the font's metrics.
qint64 textPartFixed(double value)
{
    return qint64(value * 64);
}

double textPartReal(qint64 fixed)
{
    return double(fixed) / 64;
}

bool textPartBreaksParagraph(const MessageSpan& span)
{
    return span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap ||
           span.kind == MessageSpanKind::lineBreak;
}

QFont textPartBaseFont(const MessageTextLook& look)
{
    QFont base = look.baseFont;
    if (look.style)
        base = look.style->toFont();
    base.setPixelSize(qRound(look.fontSize));
    return base;
}

QTextBlockFormat textPartBlockFormat(const MessageTextLook& look)
{
    QTextBlockFormat format;
    format.setLineHeight(look.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    if (look.centered)
        format.setAlignment(Qt::AlignHCenter);
    return format;
}

// How one run looks; a char format is made of it only where a layout or document needs one.
struct TextPartRun
{
    QFont font;
    QColor colour;
    QColor background; // invalid: none
};

TextPartRun textPartRun(const MessageSpan& span, const MessageTextLook& look, const QFont& base)
{
    TextPartRun run;
    QFont& font = run.font;
    font = base;
    font.setPixelSize(qRound(look.fontSize * span.fontScale));
    if (span.code)
        font.setFamily(QStringLiteral("monospace"));
    font.setItalic(span.italic);
    font.setStrikeOut(span.strike);
    font.setUnderline(span.underline);
    int weight = span.bold ? 700 : look.style ? look.style->weight : 400;
    const QColor text = look.text;
    const QColor primary = look.primary;
    QColor colour = text;
    switch (span.kind) {
    case MessageSpanKind::mentionChip:
        colour = primary;
        weight = std::max(weight, 500);
        run.background = withOpacity(primary, 0.08);
        break;
    case MessageSpanKind::entityChip: colour = primary; break;
    case MessageSpanKind::webLink:
    case MessageSpanKind::markdownWebLink:
        // Links of Markdown bodies take the text colour in the viewer's own messages.
        colour = look.markdownLinks && look.isOwn ? text : primary;
        weight = std::max(weight, 500);
        if (span.copyHighlight)
            run.background = withOpacity(look.isOwn ? text : primary, 0.25);
        break;
    case MessageSpanKind::itemLink: weight = std::max(weight, 500); break;
    case MessageSpanKind::marker: colour = withOpacity(text, 0.7); break;
    case MessageSpanKind::personName: colour = primary; break;
    case MessageSpanKind::lockIcon: font.setPixelSize(12); break;
    case MessageSpanKind::lockedLabel: weight = 700; break;
    default: break;
    }
    font.setWeight(QFont::Weight(weight));
    run.colour = colour;
    return run;
}

QTextCharFormat textPartCharFormat(const TextPartRun& run)
{
    QTextCharFormat format;
    if (run.background.isValid())
        format.setBackground(run.background);
    format.setFont(run.font);
    format.setForeground(run.colour);
    return format;
}

// A run a layout draws in its own font with the painter's pen alone: no format to set up,
// resolve or look up at each paint. Backgrounds and lines through or under the text keep one.
bool textPartDrawsWithPen(const TextPartRun& run)
{
    return !run.background.isValid() && !run.font.underline() && !run.font.strikeOut() && !run.font.overline();
}

bool textPartEndsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

// Embeddings, overrides and isolates.
bool textPartIsBidiControl(QChar c)
{
    return (c.unicode() >= 0x202a && c.unicode() <= 0x202e) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
}

bool textPartAnchored(const MessageSpan& span)
{
    return !span.key.isEmpty() && (span.hasTap() || span.preview);
}

// The lock is drawn as a glyph so the text stays plain characters.
QString textPartSpanText(const MessageSpan& span)
{
    return span.kind == MessageSpanKind::lockIcon ? QStringLiteral("🔒\u2009") : span.text;
}

bool textPartHasEmoji(const MessageSpans& spans)
{
    for (const MessageSpan& span : spans) {
        if (textPartBreaksParagraph(span))
            continue;
        const QString text = textPartSpanText(span);
        const QList<EmojiRun> runs = emojiRuns(text);
        if (runs.size() > 1 || (runs.size() == 1 && runs.first().emoji))
            return true;
    }
    return false;
}

// What a document's blocks are laid out with, besides their direction and alignment.
const QTextOption& textPartDocumentOption()
{
    static const QTextOption option = [] {
        QTextOption documentOption = QTextDocument().defaultTextOption();
        // The document breaks at words, and anywhere only on a line a word overflows.
        documentOption.setWrapMode(QTextOption::WordWrap);
        return documentOption;
    }();
    return option;
}

} // namespace

std::atomic<qint64> messageTextPartLayoutLiveChars{0};

MessageTextPartLayout::~MessageTextPartLayout()
{
    messageTextPartLayoutLiveChars -= _counted;
}

qint64 MessageTextPartLayout::liveCharacters()
{
    return messageTextPartLayoutLiveChars.load();
}

std::shared_ptr<MessageTextPartLayout> MessageTextPartLayout::build(const MessageSpans& spans,
                                                                    const MessageTextLook& look, int width,
                                                                    Engine engine)
{
    std::shared_ptr<MessageTextPartLayout> laidOut = buildUncounted(spans, look, width, engine);
    laidOut->_counted = laidOut->characterCount();
    messageTextPartLayoutLiveChars += laidOut->_counted;
    return laidOut;
}

void MessageTextPartLayout::moveToThread(QThread* thread)
{
    if (_document)
        _document->moveToThread(thread);
}

std::shared_ptr<MessageTextPartLayout> MessageTextPartLayout::buildUncounted(const MessageSpans& spans,
                                                                             const MessageTextLook& look, int width,
                                                                             Engine engine)
{
    std::shared_ptr<MessageTextPartLayout> laidOut(new MessageTextPartLayout);
    laidOut->_width = width;
    const QFont base = textPartBaseFont(look);
    // Each run's look, made once for whichever engine lays the text out.
    std::vector<TextPartRun> runs(std::size_t(spans.size()));
    // Runs in other fonts (bold, links, mentions) within one stretch between paragraph breaks take
    // a document: a text layout looks their font engines up again at every paint, a document keeps them.
    bool oneFontEach = true;
    const QFont* stretchFont = nullptr;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (textPartBreaksParagraph(spans[i])) {
            stretchFont = nullptr;
            continue;
        }
        runs[std::size_t(i)] = textPartRun(spans[i], look, base);
        if (textPartSpanText(spans[i]).isEmpty())
            continue;
        const QFont& font = runs[std::size_t(i)].font;
        if (!stretchFont)
            stretchFont = &font;
        else if (*stretchFont != font)
            oneFontEach = false;
    }
    const auto documentFormats = [&] {
        QList<QTextCharFormat> formats(spans.size());
        for (qsizetype i = 0; i < spans.size(); ++i) {
            if (!textPartBreaksParagraph(spans[i]))
                formats[i] = textPartCharFormat(runs[std::size_t(i)]);
        }
        return formats;
    };
    const bool emoji = textPartHasEmoji(spans);
    if (engine == Engine::document || emoji || width <= 0 || !oneFontEach) {
        laidOut->buildDocument(spans, documentFormats(), look, width, emoji);
        return laidOut;
    }

    struct Range
    {
        int start = 0;
        int length = 0;
        std::size_t run = 0;
    };
    struct Pending
    {
        QString text;
        std::vector<Range> ranges;
        double topMargin = 0;
        std::vector<Anchor> anchors;
        QString separatorKey;
    };
    // Neighbouring runs that look alike are one range.
    const auto sameLook = [&runs](std::size_t a, std::size_t b) {
        const TextPartRun& x = runs[a];
        const TextPartRun& y = runs[b];
        return x.colour == y.colour && x.background == y.background && x.font == y.font;
    };
    std::vector<Pending> pending(1);
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const MessageSpan& span = spans[i];
        if (textPartBreaksParagraph(span)) {
            Pending next;
            if (span.kind != MessageSpanKind::lineBreak)
                next.topMargin = span.kind == MessageSpanKind::listGap ? look.listGap : look.paragraphGap;
            pending.push_back(std::move(next));
            continue;
        }
        const QString text = textPartSpanText(span);
        const std::size_t run = std::size_t(i);
        const QString key = textPartAnchored(span) ? span.key : QString();
        // A document turns line ends inside a run into paragraphs of the same look.
        for (qsizetype from = 0; from <= text.size();) {
            qsizetype end = from;
            while (end < text.size() && !textPartEndsParagraph(text.at(end)))
                ++end;
            Pending& paragraph = pending.back();
            if (end > from) {
                const int start = int(paragraph.text.size());
                const int length = int(end - from);
                paragraph.text += QStringView(text).mid(from, length);
                if (!paragraph.ranges.empty() && sameLook(paragraph.ranges.back().run, run))
                    paragraph.ranges.back().length += length;
                else
                    paragraph.ranges.push_back({start, length, run});
                if (!key.isEmpty())
                    paragraph.anchors.push_back({start, length, key});
                paragraph.separatorKey = key;
            }
            if (end == text.size())
                break;
            if (text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n')
                ++end;
            paragraph.separatorKey = key;
            Pending next;
            next.topMargin = paragraph.topMargin;
            pending.push_back(std::move(next));
            from = end + 1;
        }
    }
    // An empty paragraph's height comes from formats a plain layout does not have, and a
    // document reads the direction of a paragraph opening with a bidi control its own way.
    const bool documentOnly = std::any_of(pending.begin(), pending.end(), [](const Pending& p) {
        return p.text.isEmpty() || std::any_of(p.text.begin(), p.text.end(), textPartIsBidiControl);
    });
    if (!documentOnly) {
        int position = 0;
        laidOut->_paragraphs.reserve(pending.size());
        for (Pending& p : pending) {
            Paragraph paragraph;
            const TextPartRun& first = runs[p.ranges.front().run];
            // The runs' font is resolved against the layout's: the same font resolves at once.
            paragraph.layout = std::make_unique<QTextLayout>(p.text, first.font);
            paragraph.layout->setCacheEnabled(true);
            if (p.ranges.size() == 1 && textPartDrawsWithPen(first)) {
                // One look over the whole paragraph: the layout's own font, drawn in its colour.
                paragraph.pen = first.colour;
            } else {
                QList<QTextLayout::FormatRange> formats;
                formats.reserve(qsizetype(p.ranges.size()));
                for (const Range& range : p.ranges)
                    formats.append({range.start, range.length, textPartCharFormat(runs[range.run])});
                paragraph.layout->setFormats(formats);
            }
            QTextOption option = textPartDocumentOption();
            const Qt::LayoutDirection direction = p.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
            option.setTextDirection(direction);
            laidOut->_rightToLeft = laidOut->_rightToLeft || direction == Qt::RightToLeft;
            Qt::Alignment alignment = look.centered ? Qt::AlignHCenter : Qt::AlignLeft;
            if (direction == Qt::RightToLeft && alignment == Qt::AlignLeft)
                alignment = Qt::AlignRight;
            option.setAlignment(alignment);
            paragraph.layout->setTextOption(option);
            paragraph.position = position;
            paragraph.length = int(p.text.size());
            paragraph.topMargin = p.topMargin;
            paragraph.anchors = std::move(p.anchors);
            paragraph.separatorKey = std::move(p.separatorKey);
            position += paragraph.length + 1;
            laidOut->_paragraphs.push_back(std::move(paragraph));
        }
        if (laidOut->layOutParagraphs(look, width))
            return laidOut;
        laidOut->_paragraphs.clear();
        laidOut->_rightToLeft = false;
    }
    laidOut->buildDocument(spans, documentFormats(), look, width, emoji);
    return laidOut;
}

bool MessageTextPartLayout::layOutParagraphs(const MessageTextLook& look, int width)
{
    const QTextBlockFormat blockFormat = textPartBlockFormat(look);
    const qint64 available = textPartFixed(width);
    qint64 y = 0;
    qint64 ideal = 0;
    _lineCount = 0;
    for (Paragraph& paragraph : _paragraphs) {
        y += textPartFixed(paragraph.topMargin);
        const qint64 top = y;
        QTextLayout& layout = *paragraph.layout;
        layout.setPosition(QPointF(0, textPartReal(top)));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            if (textPartFixed(line.naturalTextWidth()) > available) {
                // A word wider than the line breaks anywhere, on that line only.
                QTextOption option = layout.textOption();
                option.setWrapMode(QTextOption::WrapAnywhere);
                layout.setTextOption(option);
                line.setLineWidth(width);
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
                // Narrower than one character: the document's own way.
                if (textPartFixed(line.naturalTextWidth()) > available) {
                    layout.endLayout();
                    return false;
                }
            }
            const double raw = std::ceil(line.ascent() + line.descent() + line.leading());
            line.setPosition(QPointF(0, textPartReal(y - top)));
            ideal = std::max(ideal, textPartFixed(line.x() + line.naturalTextWidth()));
            y += textPartFixed(blockFormat.lineHeight(raw, 1.0));
            ++_lineCount;
        }
        layout.endLayout();
    }
    _height = textPartReal(y);
    _idealWidth = textPartReal(ideal);
    return true;
}

void MessageTextPartLayout::buildDocument(const MessageSpans& spans, const QList<QTextCharFormat>& formats,
                                          const MessageTextLook& look, int width, bool emoji)
{
    _document = std::make_unique<QTextDocument>();
    // Margin, font and width go in before the document has a layout: each of them
    // lays out a document that has one, even an empty one.
    _document->setUndoRedoEnabled(false);
    _document->setDocumentMargin(0);
    const QFont base = textPartBaseFont(look);
    _document->setDefaultFont(base);
    _document->setTextWidth(width);
    // The emoji objects must be measurable when the text is first laid out.
    if (emoji)
        EmojiTextObject::install(*_document);

    QTextCursor cursor(_document.get());
    cursor.beginEditBlock();
    const QTextBlockFormat blockFormat = textPartBlockFormat(look);
    cursor.setBlockFormat(blockFormat);
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const MessageSpan& span = spans[i];
        if (textPartBreaksParagraph(span)) {
            QTextBlockFormat next = blockFormat;
            if (span.kind != MessageSpanKind::lineBreak)
                next.setTopMargin(span.kind == MessageSpanKind::listGap ? look.listGap : look.paragraphGap);
            cursor.insertBlock(next);
            continue;
        }
        QTextCharFormat format = formats[i];
        if (textPartAnchored(span)) {
            format.setAnchor(true);
            format.setAnchorHref(span.key);
        }
        EmojiTextObject::insertText(cursor, textPartSpanText(span), format);
    }
    // Blocks keep their shaped glyphs past the layout: painting would shape them again.
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    cursor.endEditBlock();
    // Laid out here, once, with the whole text.
    _height = _document->size().height();
    _idealWidth = _document->idealWidth();
    _lineCount = 0;
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
        _lineCount += block.layout() ? block.layout()->lineCount() : 0;
        _rightToLeft = _rightToLeft || block.textDirection() == Qt::RightToLeft;
    }
}

double MessageTextPartLayout::height() const
{
    return _height;
}

double MessageTextPartLayout::idealWidth() const
{
    return _idealWidth;
}

int MessageTextPartLayout::lineCount() const
{
    return _lineCount;
}

MessageTextPartLayout::Line MessageTextPartLayout::lineAt(int index) const
{
    if (_document) {
        for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            if (!layout)
                continue;
            if (index < layout->lineCount()) {
                const QRectF rect = _document->documentLayout()->blockBoundingRect(block);
                const QTextLine line = layout->lineAt(index);
                return {rect.top() + line.y(), line.height(), line.x() + line.naturalTextWidth()};
            }
            index -= layout->lineCount();
        }
        return {};
    }
    for (const Paragraph& paragraph : _paragraphs) {
        const QTextLayout& layout = *paragraph.layout;
        if (index < layout.lineCount()) {
            const QTextLine line = layout.lineAt(index);
            return {layout.position().y() + line.y(), line.height(), line.x() + line.naturalTextWidth()};
        }
        index -= layout.lineCount();
    }
    return {};
}

int MessageTextPartLayout::characterCount() const
{
    if (_document)
        return _document->characterCount();
    return _paragraphs.empty() ? 1 : _paragraphs.back().position + _paragraphs.back().length + 1;
}

QString MessageTextPartLayout::anchorAt(QPointF point) const
{
    if (_document)
        return _document->documentLayout()->anchorAt(point);
    if (point.x() < 0 || point.y() < 0 || point.x() > _width || point.y() > _height)
        return {};
    for (std::size_t p = 0; p < _paragraphs.size(); ++p) {
        const Paragraph& paragraph = _paragraphs[p];
        const QTextLayout& layout = *paragraph.layout;
        const QPointF local = point - layout.position();
        if (local.y() < -paragraph.topMargin)
            return {};
        if (local.y() > layout.boundingRect().bottom())
            continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF rect = line.naturalTextRect();
            if (rect.top() > local.y() || rect.bottom() <= local.y())
                continue;
            if (rect.left() > local.x() || rect.right() < local.x())
                return {};
            const int offset = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            // The separator after a paragraph has the format of the run it ended; the last one has none.
            if (offset >= paragraph.length)
                return p + 1 == _paragraphs.size() ? QString() : paragraph.separatorKey;
            for (const Anchor& anchor : paragraph.anchors)
                if (offset >= anchor.start && offset < anchor.start + anchor.length)
                    return anchor.key;
            return {};
        }
        return {};
    }
    return {};
}

int MessageTextPartLayout::hitTest(QPointF point) const
{
    if (_document)
        return _document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    const int last = characterCount() - 1;
    if (point.y() < 0)
        return 0;
    if (point.y() > _height)
        return last;
    int position = 0;
    for (const Paragraph& paragraph : _paragraphs) {
        const QTextLayout& layout = *paragraph.layout;
        const QPointF local = point - layout.position();
        if (local.y() < -paragraph.topMargin) {
            position = std::min(position, paragraph.position);
            continue;
        }
        if (local.y() > layout.boundingRect().bottom()) {
            position = std::max(position, paragraph.position + paragraph.length + 1);
            continue;
        }
        int offset = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF rect = line.naturalTextRect();
            if (rect.top() > local.y()) {
                offset = std::min(offset, line.textStart());
            } else if (rect.bottom() <= local.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                offset = line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        return std::clamp(paragraph.position + offset, 0, last);
    }
    return std::clamp(position, 0, last);
}

QString MessageTextPartLayout::textBetween(int from, int to) const
{
    if (_document)
        return EmojiTextObject::textBetween(*_document, from, to);
    QString out;
    for (const Paragraph& paragraph : _paragraphs) {
        if (paragraph.position + paragraph.length + 1 <= from)
            continue;
        if (paragraph.position >= to)
            break;
        if (paragraph.position > from)
            out += QLatin1Char('\n');
        const int start = std::max(from, paragraph.position);
        const int end = std::min(to, paragraph.position + paragraph.length);
        if (start < end)
            out += paragraph.layout->text().mid(start - paragraph.position, end - start);
    }
    return out;
}

void MessageTextPartLayout::draw(QPainter& painter, const QRectF& rect, int selectionFrom, int selectionTo,
                                 const QColor& selection) const
{
    const bool selected = selectionFrom >= 0 && selectionFrom != selectionTo;
    const int from = std::min(selectionFrom, selectionTo);
    const int to = std::max(selectionFrom, selectionTo);
    if (_document) {
        if (!selected) {
            _document->drawContents(&painter, rect);
            return;
        }
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = rect;
        QAbstractTextDocumentLayout::Selection range;
        range.cursor = QTextCursor(_document.get());
        range.cursor.setPosition(selectionFrom);
        range.cursor.setPosition(selectionTo, QTextCursor::KeepAnchor);
        range.format.setBackground(selection);
        context.selections.push_back(range);
        painter.save();
        painter.setClipRect(rect);
        _document->documentLayout()->draw(&painter, context);
        painter.restore();
        return;
    }
    painter.save();
    painter.setClipRect(rect);
    const QPen pen = painter.pen();
    QList<QTextLayout::FormatRange> selections;
    std::optional<QColor> penColour;
    std::optional<QColor> paletteText;
    for (const Paragraph& paragraph : _paragraphs) {
        const QTextLayout& layout = *paragraph.layout;
        const QRectF bounds = layout.boundingRect().translated(layout.position());
        if (bounds.top() > rect.bottom())
            break;
        if (bounds.bottom() < rect.top())
            continue;
        // Runs with a format carry their colour; a paragraph of one look is drawn in its own.
        if (!paragraph.pen.isValid() && !paletteText)
            paletteText = QPalette().color(QPalette::Text);
        const QColor colour = paragraph.pen.isValid() ? paragraph.pen : *paletteText;
        if (penColour != colour) {
            painter.setPen(colour);
            penColour = colour;
        }
        selections.clear();
        if (selected) {
            const int start = from - paragraph.position;
            const int end = to - paragraph.position;
            if (start < paragraph.length + 1 && end > 0) {
                QTextLayout::FormatRange range;
                range.start = start;
                range.length = end - start;
                range.format.setBackground(selection);
                selections.append(range);
            }
        }
        layout.draw(&painter, QPointF(0, 0), selections, rect);
    }
    painter.setPen(pen);
    painter.restore();
}

} // namespace tolvik
