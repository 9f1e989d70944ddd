#include "widgets/display/clamped_text.h"

#include "core/text/emoji_runs.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/emoji_text_object.h"
#include "widgets/display/row_text_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <iterator>
#include <utility>

namespace tolvik {

namespace {

bool clampedHasEmoji(QStringView text)
{
    const QList<EmojiRun> runs = emojiRuns(text);
    return std::any_of(runs.cbegin(), runs.cend(), [](const EmojiRun& run) { return run.emoji; });
}

// The width of `text` with its emoji at the cache's advances.
qreal clampedEmojiAdvance(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal width = 0;
    for (const EmojiRun& run : emojiRuns(text)) {
        const QString part = text.mid(run.start, run.length);
        width += run.emoji ? colourEmojiAdvance(part, font) : metrics.horizontalAdvance(part);
    }
    return width;
}

// `text` cut at a grapheme with an ellipsis to fit `width`, as elidedText does.
QString clampedEmojiElided(const QString& text, const QFont& font, int width)
{
    if (clampedEmojiAdvance(text, font) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    const qreal room = width - QFontMetricsF(font).horizontalAdvance(ellipsis);
    QList<qsizetype> stops;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        stops.append(at);
    // The longest prefix that fits, by halving.
    qsizetype lo = 0;
    qsizetype hi = stops.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (clampedEmojiAdvance(text.left(stops.at(mid - 1)), font) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return (lo > 0 ? text.left(stops.at(lo - 1)) : QString()) + ellipsis;
}

// Draws one line, its emoji from the cache.
void clampedDrawEmojiLine(QPainter& painter, QPointF baseline, const QString& line, const QFont& font)
{
    const QFontMetricsF metrics(font);
    for (const EmojiRun& run : emojiRuns(line)) {
        const QString part = line.mid(run.start, run.length);
        if (run.emoji) {
            drawColourEmoji(painter, baseline, part, font);
            baseline.rx() += colourEmojiAdvance(part, font);
        } else {
            painter.drawText(baseline, part);
            baseline.rx() += metrics.horizontalAdvance(part);
        }
    }
}

// Lines a plain drawText(point, text) draws as one laid-out line would: no
// characters it treats specially, no decorations drawn apart from the glyphs.
bool clampedLineShapesAlone(const QString& line, const QFont& font)
{
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x2028 || u == 0x2029)
            return false;
        // Right-to-left runs are ordered by the painter's own pass.
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDF:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return !line.isEmpty();
}

} // namespace

ClampedText::ClampedText(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                         int maxLines, QWidget* parent)
    : QWidget(parent), _hasEmoji(clampedHasEmoji(text)), _text(text), _font(std::move(font)), _color(std::move(color)),
      _maxLines(std::max(1, maxLines))
{
    applySizePolicy();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        updateGeometry();
        update();
    });
}

ClampedText::~ClampedText() = default;

void ClampedText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    _hasEmoji = clampedHasEmoji(text);
    for (LineCache& entry : _cache)
        entry = LineCache{};
    _advance = -1;
    forgetLayouts();
    updateGeometry();
    update();
}

void ClampedText::forgetLayouts()
{
    _painted = PaintedLines{};
}

const ClampedText::PaintedLines& ClampedText::paintedLines(int width, const QFont& font, int dpi)
{
    if (_painted.width == width && _painted.maxLines == _maxLines && _painted.dpi == dpi && _painted.font == font)
        return _painted;
    _painted = PaintedLines{width, _maxLines, dpi, font, linesAt(width), {}};
    _painted.layouts.reserve(_painted.lines.size());
    for (const QString& line : std::as_const(_painted.lines))
        _painted.layouts.push_back(!_hasEmoji && clampedLineShapesAlone(line, font) ? shapeOneLine(line, font, Qt::LeftToRight)
                                                                                     : nullptr);
    return _painted;
}

void ClampedText::setMaxLines(int maxLines)
{
    maxLines = std::max(1, maxLines);
    if (maxLines == _maxLines)
        return;
    _maxLines = maxLines;
    applySizePolicy();
    updateGeometry();
    update();
}

void ClampedText::applySizePolicy()
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(_maxLines > 1);
    setSizePolicy(policy);
}

QStringList ClampedText::linesAt(int width) const
{
    if (_text.isEmpty() || width <= 0)
        return {};
    const QFont font = _font ? _font() : this->font();
    for (const LineCache& entry : _cache)
        if (entry.width == width && entry.maxLines == _maxLines && entry.font == font)
            return entry.lines;
    LineCache& slot = _cache[_cacheNext];
    _cacheNext = (_cacheNext + 1) % int(std::size(_cache));
    slot = LineCache{width, _maxLines, font, computeLines(width, font)};
    return slot.lines;
}

QStringList ClampedText::computeLines(int width, const QFont& font) const
{
    if (_hasEmoji)
        return computeEmojiLines(width, font);
    // A single line needs no wrapping pass: the text is only cut to the width.
    if (_maxLines == 1)
        return {QFontMetrics(font).elidedText(_text.simplified(), Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == _maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = _text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedText::computeEmojiLines(int width, const QFont& font) const
{
    if (_maxLines == 1)
        return {clampedEmojiElided(_text.simplified(), font, width)};
    // Wrapped as a document whose emoji are objects measured from the cache.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    EmojiTextObject::install(document);
    document.setTextWidth(width);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    EmojiTextObject::insertText(cursor, _text, QTextCharFormat());
    cursor.endEditBlock();
    document.documentLayout();
    const int end = document.characterCount() - 1;
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = block.position() + line.textStart();
            if (lines.size() == _maxLines - 1) {
                // The last line takes the rest, cut with an ellipsis.
                lines.append(clampedEmojiElided(EmojiTextObject::textBetween(document, start, end).simplified(), font,
                                                width));
                return lines;
            }
            lines.append(EmojiTextObject::textBetween(document, start, start + line.textLength()).trimmed());
        }
    }
    return lines;
}

// Margins count like a label's: hosts such as the panels' title slot space
// their text with them.
int ClampedText::heightForWidth(int width) const
{
    const QFont font = _font ? _font() : this->font();
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    const int lines = _maxLines == 1 ? 1 : std::max<int>(1, int(linesAt(inner).size()));
    return lines * QFontMetrics(font).lineSpacing() + margins.top() + margins.bottom();
}

QSize ClampedText::sizeHint() const
{
    const QFont font = _font ? _font() : this->font();
    const QFontMetrics metrics(font);
    if (_advance < 0 || !(_advanceFont == font)) {
        _advanceFont = font;
        _advance = _hasEmoji ? qCeil(clampedEmojiAdvance(_text, font)) : metrics.horizontalAdvance(_text);
    }
    const QMargins margins = contentsMargins();
    return QSize(std::min(400, _advance + 1), metrics.lineSpacing()).grownBy(margins);
}

QSize ClampedText::minimumSizeHint() const
{
    const QFont font = _font ? _font() : this->font();
    return QSize(0, QFontMetrics(font).lineSpacing()).grownBy(contentsMargins());
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = _font ? _font() : this->font();
    painter.setFont(font);
    painter.setPen(_color ? _color() : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font);
    const QRect box = contentsRect();
    int y = box.top() + metrics.ascent();
    // Right-to-left painters lay lines out their own way.
    const bool shaped = painter.layoutDirection() == Qt::LeftToRight;
    const PaintedLines& painted = paintedLines(box.width(), font, painter.device()->logicalDpiY());
    for (qsizetype i = 0; i < painted.lines.size(); ++i) {
        const QString& line = painted.lines.at(i);
        const QTextLayout* layout = shaped ? painted.layouts.at(size_t(i)).get() : nullptr;
        if (_hasEmoji) {
            clampedDrawEmojiLine(painter, QPointF(box.left(), y), line, font);
        } else if (layout) {
            // Drawn from its top, so the baseline falls where drawText(point) puts it.
            const QTextLine shapedLine = layout->lineAt(0);
            shapedLine.draw(&painter, QPointF(box.left(), y - shapedLine.ascent()));
        } else {
            painter.drawText(box.left(), y, line);
        }
        y += metrics.lineSpacing();
    }
}

} // namespace tolvik
