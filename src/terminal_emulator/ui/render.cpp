#include "terminal_emulator/ui/render.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/controller.h"
#include "terminal_emulator/ui/image_painter.h"
#include "terminal_emulator/ui/painter.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvik::term {

CellOffset terminalCellAt(QPointF point, QSizeF cell, const QMarginsF& padding, double scrollOffset, int columns,
                          int lineCount)
{
    const int column = int(std::trunc((point.x() - padding.left()) / cell.width()));
    const int line = int(std::trunc((point.y() - padding.top() + scrollOffset) / cell.height()));
    return {std::clamp(column, 0, std::max(0, columns - 1)), std::clamp(line, 0, std::max(0, lineCount - 1))};
}

RenderTerminal::RenderTerminal(Terminal& terminal, TerminalController& controller, TerminalStyle style,
                               TerminalTheme theme, double textScale)
    : _terminal(&terminal)
    , _controller(&controller)
    , _painter(std::make_unique<TerminalPainter>(std::move(style), textScale, std::move(theme)))
{
}

RenderTerminal::~RenderTerminal()
{
    detach();
    if (_imagePainter)
        _imagePainter->dispose();
}

void RenderTerminal::attach()
{
    if (_attached)
        return;
    _attached = true;
    _terminalListener = _terminal->addListener([this] {
        markNeedsLayout();
        reportEditableRect();
    });
    _controllerListener = _controller->addListener([this] { markNeedsLayout(); });
}

void RenderTerminal::detach()
{
    if (!_attached)
        return;
    _attached = false;
    _terminal->removeListener(_terminalListener);
    _controller->removeListener(_controllerListener);
}

void RenderTerminal::setTerminal(Terminal& terminal)
{
    if (&terminal == _terminal)
        return;
    const bool wasAttached = _attached;
    detach();
    _terminal = &terminal;
    if (_imagePainter) {
        // Decoded pictures belong to the old terminal's store.
        _imagePainter->dispose();
        _imagePainter.reset();
    }
    if (wasAttached)
        attach();
    resizeTerminal();
    markNeedsLayout();
}

void RenderTerminal::setController(TerminalController& controller)
{
    if (&controller == _controller)
        return;
    const bool wasAttached = _attached;
    detach();
    _controller = &controller;
    if (wasAttached)
        attach();
    markNeedsLayout();
}

void RenderTerminal::setPadding(const QMarginsF& padding)
{
    if (padding == _padding)
        return;
    _padding = padding;
    markNeedsLayout();
}

void RenderTerminal::setAutoResize(bool autoResize)
{
    if (autoResize == _autoResize)
        return;
    _autoResize = autoResize;
    markNeedsLayout();
}

void RenderTerminal::setTextStyle(const TerminalStyle& style)
{
    if (style == _painter->textStyle())
        return;
    _painter->setTextStyle(style);
    markNeedsLayout();
}

void RenderTerminal::setTextScale(double scale)
{
    if (scale == _painter->textScale())
        return;
    _painter->setTextScale(scale);
    markNeedsLayout();
}

void RenderTerminal::setTheme(const TerminalTheme& theme)
{
    if (theme == _painter->theme())
        return;
    _painter->setTheme(theme);
    markNeedsPaint();
}

void RenderTerminal::setFocused(bool focused)
{
    if (focused == _focused)
        return;
    _focused = focused;
    markNeedsPaint();
}

void RenderTerminal::setCursorType(TerminalCursorType type)
{
    if (type == _cursorType)
        return;
    _cursorType = type;
    markNeedsPaint();
}

void RenderTerminal::setComposingText(const std::optional<QString>& text)
{
    if (text == _composingText)
        return;
    _composingText = text;
    markNeedsPaint();
}

void RenderTerminal::setScrollOffset(double pixels)
{
    const double clamped = std::clamp(pixels, 0.0, _maxExtent);
    _stickToBottom = clamped >= _maxExtent;
    if (clamped == _scroll)
        return;
    _scroll = clamped;
    markNeedsLayout();
    reportEditableRect();
}

QSizeF RenderTerminal::cellSize() const
{
    return _painter->cellSize();
}

void RenderTerminal::markNeedsLayout()
{
    _needsLayout = true;
    markNeedsPaint();
}

void RenderTerminal::markNeedsPaint()
{
    // The screen keeps its last picture while the program holds its output back.
    if (_terminal->synchronizedOutput() && _painted)
        return;
    if (onNeedsPaint)
        onNeedsPaint();
}

void RenderTerminal::systemFontsDidChange()
{
    _painter->clearFontCache();
    markNeedsLayout();
}

void RenderTerminal::performLayout(QSizeF size)
{
    _size = size;
    const QSizeF cell = cellSize();
    _terminal->setCellPixelSize(cell.width(), cell.height());
    if (size.width() > cell.width() || size.height() > cell.height()) {
        const TerminalSize fit{int(std::floor(size.width() / cell.width())),
                               int(std::floor((size.height() - _padding.top() - _padding.bottom()) / cell.height()))};
        if (fit != _viewportSize) {
            _viewportSize = fit;
            resizeTerminal();
        }
    }
    const double viewport = size.height() - _padding.top() - _padding.bottom();
    const int lineCount = _terminal->buffer().height();
    _maxExtent = std::max(0.0, lineCount * cell.height() - viewport);
    if (_maxExtent > 0 && viewport >= _terminal->rows() * cell.height()) {
        // At the bottom the first row shown is a whole one, as in a real terminal's window: the
        // part of a row left over stays empty below the screen instead of showing half of the
        // line the screen pushed out at a resize. The small slack keeps a whole-row view exact.
        const double rowsScrolled = std::ceil(_maxExtent / cell.height() - 1e-6);
        _maxExtent = std::min(rowsScrolled, double(lineCount - _terminal->rows())) * cell.height();
    }
    if (_stickToBottom)
        _scroll = _maxExtent;
    _scroll = std::clamp(_scroll, 0.0, _maxExtent);
    _needsLayout = false;
    if (onScrollExtents)
        onScrollExtents(viewport, _maxExtent);
}

void RenderTerminal::resizeTerminal()
{
    if (!_autoResize || !_viewportSize || _viewportSize->width < 1 || _viewportSize->height < 1)
        return;
    _terminal->resize(_viewportSize->width, _viewportSize->height);
}

QPointF RenderTerminal::cursorOffset() const
{
    const QSizeF cell = cellSize();
    const Buffer& buffer = _terminal->buffer();
    const double lineOffset = _padding.top() - _scroll;
    return {buffer.cursorX() * cell.width(),
            (buffer.height() - _terminal->rows() + buffer.cursorY()) * cell.height() + lineOffset};
}

void RenderTerminal::reportEditableRect()
{
    if (!onEditableRect)
        return;
    const QPointF at = cursorOffset();
    const QSizeF cell = cellSize();
    onEditableRect(QRectF(at, QPointF(_size.width(), at.y() + cell.height())), QRectF(at, cell));
}

CellOffset RenderTerminal::getCellOffset(QPointF position) const
{
    return terminalCellAt(position, cellSize(), _padding, _scroll, _terminal->columns(), _terminal->buffer().height());
}

bool RenderTerminal::mouseEvent(TerminalMouseButton button, TerminalMouseButtonState state, QPointF position)
{
    return _terminal->mouseInput(button, state, getCellOffset(position));
}

void RenderTerminal::selectWord(QPointF from, std::optional<QPointF> to)
{
    Buffer& buffer = _terminal->buffer();
    std::optional<BufferRangeLine> range = buffer.getWordBoundary(getCellOffset(from));
    if (!range)
        return;
    if (to) {
        const std::optional<BufferRangeLine> other = buffer.getWordBoundary(getCellOffset(*to));
        if (!other)
            return;
        range = range->merge(*other);
    }
    std::unique_ptr<CellAnchor> base = buffer.createAnchorFromOffset(range->begin);
    std::unique_ptr<CellAnchor> extent = buffer.createAnchorFromOffset(range->end);
    if (!base || !extent)
        return;
    _controller->setSelection(std::move(base), std::move(extent), SelectionMode::line);
}

void RenderTerminal::selectCharacters(QPointF from, std::optional<QPointF> to)
{
    Buffer& buffer = _terminal->buffer();
    const CellOffset start = getCellOffset(from);
    CellOffset end = start;
    if (to) {
        end = getCellOffset(*to);
        if (end.x >= start.x)
            end.x += 1;
    }
    std::unique_ptr<CellAnchor> base = buffer.createAnchorFromOffset(start);
    std::unique_ptr<CellAnchor> extent = buffer.createAnchorFromOffset(end);
    if (!base || !extent)
        return;
    _controller->setSelection(std::move(base), std::move(extent));
}

TerminalImagePainter& RenderTerminal::imagePainter()
{
    if (!_imagePainter) {
        std::function<void()> repaint = [this] {
            if (_attached)
                markNeedsPaint();
        };
        _imagePainter = _imagePainterFactory ? _imagePainterFactory(std::move(repaint))
                                             : std::make_unique<TerminalImagePainter>(std::move(repaint));
    }
    return *_imagePainter;
}

void RenderTerminal::setImagePainterFactory(
    std::function<std::unique_ptr<TerminalImagePainter>(std::function<void()>)> factory)
{
    _imagePainterFactory = std::move(factory);
}

void RenderTerminal::paint(QPainter& painter)
{
    if (_needsLayout)
        performLayout(_size);
    _painted = true;
    ++_paintCount;
    const QSizeF cell = cellSize();
    const Buffer& buffer = _terminal->buffer();
    const int lineCount = buffer.height();
    if (lineCount == 0)
        return;
    const double h = cell.height();
    const int first = std::clamp(int(std::trunc((_scroll - _padding.top()) / h)), 0, lineCount - 1);
    const int last = std::clamp(int(std::trunc((_scroll + _size.height() + _padding.bottom()) / h)), 0, lineCount - 1);
    const bool images = _terminal->imageLimits().has_value();
    // A reversed screen is the foreground colour wherever no cell paints.
    _painter->setScreenReversed(_terminal->modes.reverseScreen);
    if (_terminal->modes.reverseScreen)
        painter.fillRect(QRectF(QPointF(0, 0), _size), _painter->theme().foreground);
    for (int i = first; i <= last; ++i) {
        const BufferLine& line = buffer.lines()[i];
        const QPointF origin(0, std::trunc(i * h - _scroll + _padding.top()));
        _painter->paintLine(painter, origin, line);
        if (images && line.hasExtras())
            imagePainter().paintLine(painter, origin, line, _terminal->images(), cell);
    }
    const int cursorLine = lineCount - _terminal->rows() + buffer.cursorY();
    if (cursorLine >= first && cursorLine <= last) {
        const QPointF at = cursorOffset();
        const bool composing = _composingText && !_composingText->isEmpty();
        if (composing)
            paintComposingText(painter, at);
        if (_terminal->modes.cursorVisible || composing)
            _painter->paintCursor(painter, at, _cursorType, _focused);
    }
    paintRanges(painter, first, last);
}

void RenderTerminal::paintComposingText(QPainter& painter, QPointF at)
{
    const QSizeF cell = cellSize();
    CellData pen;
    pen.foreground = _terminal->cursor.foreground;
    const QColor color = _painter->resolveColor(pen.foreground, _painter->theme().foreground);
    QTextLayout layout(*_composingText, _painter->font(false, false, true));
    layout.beginLayout();
    double y = at.y();
    double x = at.x();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(cell.width(), _size.width() - x));
        line.setPosition(QPointF(x, y + (cell.height() - line.height()) / 2));
        painter.fillRect(QRectF(x, y, line.naturalTextWidth(), cell.height()), _painter->theme().background);
        x = 0;
        y += cell.height();
    }
    layout.endLayout();
    painter.setPen(color);
    layout.draw(&painter, QPointF(0, 0));
}

void RenderTerminal::paintRanges(QPainter& painter, int first, int last)
{
    const QSizeF cell = cellSize();
    const int columns = _terminal->columns();
    const int lineCount = _terminal->buffer().height();
    const auto fillSegments = [&](const BufferRangeLine& range, const QColor& color, bool stopPastEnd) {
        for (const BufferSegment& segment : range.toSegments()) {
            if (stopPastEnd && segment.line >= lineCount)
                break;
            if (segment.line < first)
                continue;
            if (segment.line > last)
                break;
            const double left = segment.start.value_or(0) * cell.width();
            const double right = segment.end.value_or(columns) * cell.width();
            const double top = segment.line * cell.height() - _scroll + _padding.top();
            painter.fillRect(QRectF(left, top, right - left, cell.height()), color);
        }
    };
    for (const TerminalHighlight* highlight : _controller->highlights()) {
        const std::optional<BufferRangeLine> range = highlight->range();
        if (!range || range->end.y < first || range->begin.y > last)
            continue;
        fillSegments(*range, highlight->color(), false);
    }
    if (const std::optional<BufferRangeLine> selection = _controller->selection())
        fillSegments(*selection, _painter->theme().selection, true);
}

} // namespace tolvik::term
