#include "terminal_emulator/ui/painter.h"

#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/cursor_style.h"

#include <QFontInfo>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tolvik::term {

namespace {

constexpr std::uint32_t kStyleBits = CellAttr::bold | CellAttr::italic;

int painterStyleKey(std::uint32_t attrs)
{
    return ((attrs & CellAttr::bold) ? 1 : 0) | ((attrs & CellAttr::italic) ? 2 : 0);
}

std::uint32_t painterScaleHash(double scale)
{
    return std::uint32_t(qHash(scale));
}

} // namespace

std::size_t TerminalRunKeyHash::operator()(const TerminalRunKey& key) const
{
    return qHashMulti(0, key.color, key.style, key.text);
}

TerminalPainter::TerminalPainter(TerminalStyle style, double textScale, TerminalTheme theme)
    : _style(std::move(style))
    , _scale(textScale)
    , _theme(std::move(theme))
{
}

void TerminalPainter::setTextStyle(const TerminalStyle& style)
{
    if (style == _style)
        return;
    _style = style;
    clearFontCache();
}

void TerminalPainter::setTextScale(double scale)
{
    if (scale == _scale)
        return;
    _scale = scale;
    clearFontCache();
}

void TerminalPainter::setTheme(const TerminalTheme& theme)
{
    if (theme == _theme)
        return;
    _theme = theme;
    _palette = PaletteBuilder(_theme).build();
    _glyphCache.clear();
    _runCache.clear();
}

void TerminalPainter::setScreenReversed(bool reversed)
{
    if (reversed == _screenReversed)
        return;
    _screenReversed = reversed;
    // Laid-out text carries its colour.
    _glyphCache.clear();
    _runCache.clear();
}

void TerminalPainter::clearFontCache()
{
    _cellSize.reset();
    _families.clear();
    measure();
    forgetLayouts();
}

void TerminalPainter::forgetLayouts()
{
    _asciiGridFit.clear();
    _glyphCache.clear();
    _runCache.clear();
}

QFont TerminalPainter::font(bool bold, bool italic, bool underline) const
{
    QFont font;
    // The generic "monospace" is no family the font database knows; without the system's fixed
    // family in its place the first installed fallback (an emoji font) would draw every glyph.
    if (_families.isEmpty()) {
        QFont generic(QStringLiteral("monospace"));
        generic.setStyleHint(QFont::Monospace);
        const QString fixed = QFontInfo(generic).family();
        for (const QString& family : QStringList{_style.fontFamily} + _style.fontFamilyFallback) {
            const QString resolved = family == QLatin1String("monospace") ? fixed : family;
            if (!_families.contains(resolved))
                _families.append(resolved);
        }
    }
    font.setFamilies(_families);
    font.setPixelSize(std::max(1, int(std::lround(_style.fontSize * _scale))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setKerning(false);
    font.setStyleHint(QFont::Monospace);
    return font;
}

void TerminalPainter::measure()
{
    QTextLayout layout(QStringLiteral("mmmmmmmmmm"), font(false, false, false));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    _cellSize = QSizeF(line.naturalTextWidth() / 10.0, _style.fontSize * _style.height * _scale);
}

QSizeF TerminalPainter::cellSize()
{
    if (!_cellSize)
        measure();
    return *_cellSize;
}

const TerminalPalette& TerminalPainter::palette()
{
    if (!_palette)
        _palette = PaletteBuilder(_theme).build();
    return *_palette;
}

const std::array<std::uint8_t, 127>& TerminalPainter::gridTable(int styleKey)
{
    const auto found = _asciiGridFit.find(styleKey);
    if (found != _asciiGridFit.end())
        return found->second;
    std::array<std::uint8_t, 127> table{};
    QString text;
    for (char32_t c = 32; c <= 126; ++c)
        text.append(QChar(char16_t(c)));
    QTextLayout layout(text, font(styleKey & 1, styleKey & 2, false));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const double w = cellSize().width();
    for (int i = 0; i < 95; ++i) {
        const double left = line.cursorToX(i);
        const double right = line.cursorToX(i + 1);
        if (std::abs(left - i * w) < 0.01 && std::abs(right - (i + 1) * w) < 0.01)
            table[std::size_t(32 + i)] = 1;
    }
    return _asciiGridFit.emplace(styleKey, table).first->second;
}

QColor TerminalPainter::resolveColor(std::uint32_t word, const std::optional<QColor>& fallback)
{
    const std::uint32_t kind = word & CellColor::kindMask;
    const std::uint32_t value = word & CellColor::valueMask;
    if (kind == CellColor::kDefault)
        return fallback.value_or(QColor());
    if (kind == CellColor::kRgb)
        return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
    if (value < 256)
        return palette()[value];
    return _theme.foreground;
}

QColor TerminalPainter::textColor(const CellData& cell)
{
    const bool inverse = bool(cell.attrs & CellAttr::inverse) != _screenReversed;
    QColor color = inverse ? resolveColor(cell.background, _theme.background)
                           : resolveColor(cell.foreground, _theme.foreground);
    if (cell.attrs & CellAttr::faint)
        color.setAlphaF(color.alphaF() * 0.5f);
    return color;
}

std::optional<QColor> TerminalPainter::backgroundColor(const CellData& cell)
{
    if (bool(cell.attrs & CellAttr::inverse) != _screenReversed)
        return resolveColor(cell.foreground, _theme.foreground);
    if ((cell.background & CellColor::kindMask) == CellColor::kDefault)
        return _screenReversed ? std::optional<QColor>(_theme.background) : std::nullopt;
    return resolveColor(cell.background, std::nullopt);
}

void TerminalPainter::paintLine(QPainter& painter, QPointF offset, const BufferLine& line)
{
    _runCodes.clear();
    const int length = line.length();
    int runStart = 0;
    std::optional<QColor> runColor;
    for (int x = 0; x < length;) {
        const CellData cell = line.cell(x);
        const std::optional<QColor> color = backgroundColor(cell);
        if (x > runStart && color != runColor) {
            paintBackgroundRun(painter, offset, line, runStart, x, runColor);
            runStart = x;
        }
        if (x == runStart)
            runColor = color;
        x += std::max(1, cell.width());
    }
    if (length > runStart)
        paintBackgroundRun(painter, offset, line, runStart, length, runColor);
}

void TerminalPainter::paintBackgroundRun(QPainter& painter, QPointF offset, const BufferLine& line, int start, int end,
                                         const std::optional<QColor>& color)
{
    const QSizeF cell = cellSize();
    if (color) {
        if (color->alpha() == 255) {
            painter.fillRect(QRectF(offset.x() + start * cell.width(), offset.y(),
                                    (end - start) * cell.width() + 1, cell.height()),
                             *color);
        } else {
            for (int x = start; x < end;) {
                const CellData data = line.cell(x);
                const int w = std::max(1, data.width());
                if (const std::optional<QColor> own = backgroundColor(data))
                    painter.fillRect(QRectF(offset.x() + x * cell.width(), offset.y(), cell.width() * (w == 2 ? 2 : 1) + 1,
                                            cell.height()),
                                     *own);
                x += w;
            }
        }
    }
    paintForegrounds(painter, offset, line, start, end);
}

void TerminalPainter::paintForegrounds(QPainter& painter, QPointF offset, const BufferLine& line, int start, int end)
{
    const double cw = cellSize().width();
    std::optional<int> runStart;
    CellData runCell;
    QColor runColor = _theme.foreground;
    int glyphs = 0;
    _runCodes.clear();

    const auto flush = [&] {
        if (!runStart)
            return;
        if (glyphs == 1) {
            paintCell(painter, offset, line, *runStart, line.cell(*runStart));
        } else {
            QString text;
            text.reserve(glyphs);
            for (int i = 0; i < glyphs; ++i)
                text.append(QChar(char16_t(_runCodes[std::size_t(i)])));
            const TerminalRunKey key{runColor.rgba(), runCell.attrs & kStyleBits, text};
            std::shared_ptr<TerminalParagraph> paragraph = _runCache.getLayoutFromCache(key);
            if (!paragraph)
                paragraph = _runCache.performAndCacheLayout(
                    text, font(runCell.attrs & CellAttr::bold, runCell.attrs & CellAttr::italic, false), runColor,
                    cellSize().height(), key);
            draw(painter, QPointF(offset.x() + *runStart * cw, offset.y()), *paragraph, text, true);
        }
        runStart.reset();
        glyphs = 0;
        _runCodes.clear();
    };

    for (int x = start; x < end;) {
        const CellData cell = line.cell(x);
        const char32_t c = cell.codePoint();
        const int w = cell.width();
        const bool underline = cell.attrs & CellAttr::underline;
        const bool combining = line.hasExtras() && line.getCombining(x).has_value();
        const int step = std::max(1, w);
        if (c == 32 && !combining && !underline) {
            if (runStart)
                _runCodes.push_back(32);
            x += step;
            continue;
        }
        const bool grid = w == 1 && !combining && !underline && c > 32 && c <= 126
                          && gridTable(painterStyleKey(cell.attrs))[std::size_t(c)] == 1;
        if (grid) {
            if (runStart
                && (cell.foreground != runCell.foreground || cell.background != runCell.background
                    || cell.attrs != runCell.attrs)) {
                if ((cell.attrs & kStyleBits) == (runCell.attrs & kStyleBits)) {
                    if (textColor(cell) != runColor)
                        flush();
                } else {
                    flush();
                }
            }
            if (!runStart) {
                runStart = x;
                runCell = cell;
                runColor = textColor(cell);
            }
            _runCodes.push_back(c);
            glyphs = int(_runCodes.size());
        } else {
            flush();
            if (c != 0 && (c != 32 || combining || underline))
                paintCell(painter, offset, line, x, cell);
        }
        x += step;
    }
    flush();
}

void TerminalPainter::paintCell(QPainter& painter, QPointF offset, const BufferLine& line, int x, const CellData& cell)
{
    const std::optional<std::u32string> combining = line.hasExtras() ? line.getCombining(x) : std::nullopt;
    std::uint32_t key = hashValues(cell.foreground, cell.background, cell.attrs, cell.content) ^ painterScaleHash(_scale);
    if (combining)
        key = hashValues(key, std::int64_t(qHash(QString::fromStdU32String(*combining))));
    const bool underline = cell.attrs & CellAttr::underline;
    QString text;
    const char32_t c = cell.codePoint();
    if (c == 32 && underline)
        text = QString(QChar(0x00A0));
    else
        text = QString::fromStdU32String(std::u32string(1, c));
    if (combining)
        text += QString::fromStdU32String(*combining);
    std::shared_ptr<TerminalParagraph> paragraph = _glyphCache.getLayoutFromCache(key);
    if (!paragraph)
        paragraph = _glyphCache.performAndCacheLayout(
            text, font(cell.attrs & CellAttr::bold, cell.attrs & CellAttr::italic, underline), textColor(cell),
            cellSize().height(), key);
    draw(painter, QPointF(offset.x() + x * cellSize().width(), offset.y()), *paragraph, text, false);
}

void TerminalPainter::draw(QPainter& painter, QPointF at, const TerminalParagraph& paragraph, const QString& text,
                           bool run)
{
    painter.setPen(paragraph.color);
    for (const QGlyphRun& glyphs : paragraph.glyphRuns)
        painter.drawGlyphRun(at, glyphs);
    if (paragraph.underline) {
        const double y = at.y() + paragraph.underlineY;
        painter.fillRect(QRectF(at.x(), y, std::max(paragraph.width, cellSize().width()), paragraph.underlineWidth),
                         paragraph.color);
    }
    if (onTextDrawn)
        onTextDrawn(TerminalTextDraw{text, at, paragraph.color, run});
}

void TerminalPainter::paintCursor(QPainter& painter, QPointF offset, TerminalCursorType type, bool hasFocus)
{
    const QSizeF cell = cellSize();
    painter.save();
    if (!hasFocus) {
        painter.setPen(QPen(_theme.cursor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(offset.x() + 0.5, offset.y() + 0.5, cell.width() - 1, cell.height() - 1));
        painter.restore();
        return;
    }
    painter.setPen(QPen(_theme.cursor, 1));
    switch (type) {
    case TerminalCursorType::verticalBar:
        painter.drawLine(QPointF(offset.x() + 0.5, offset.y()), QPointF(offset.x() + 0.5, offset.y() + cell.height()));
        break;
    case TerminalCursorType::underline:
        painter.drawLine(QPointF(offset.x(), offset.y() + cell.height() - 0.5),
                         QPointF(offset.x() + cell.width(), offset.y() + cell.height() - 0.5));
        break;
    case TerminalCursorType::block:
        painter.fillRect(QRectF(offset, cell), _theme.cursor);
        break;
    }
    painter.restore();
}

} // namespace tolvik::term
