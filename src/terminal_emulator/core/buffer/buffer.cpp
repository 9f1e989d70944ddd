#include "terminal_emulator/core/buffer/buffer.h"

#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/buffer_range.h"
#include "terminal_emulator/core/buffer/reflow.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/utils/unicode_graphemes.h"

#include <algorithm>

namespace tolvik::term {

Buffer::Buffer(Terminal& terminal, bool alternate, int maxLines)
    : _terminal(terminal)
    , _alternate(alternate)
    , _lines(maxLines)
{
    for (int r = 0; r < viewHeight(); ++r)
        _lines.push(blankLine());
    resetVerticalMargins();
}

Buffer::~Buffer() = default;

int Buffer::viewHeight() const
{
    return _terminal.rows();
}

int Buffer::viewWidth() const
{
    return _terminal.columns();
}

const CursorStyle& Buffer::pen() const
{
    return _terminal.cursor;
}

std::unique_ptr<BufferLine> Buffer::blankLine() const
{
    return std::make_unique<BufferLine>(viewWidth());
}

int Buffer::cursorX() const
{
    return std::clamp(_cursorX, 0, viewWidth() - 1);
}

bool Buffer::writeChar(char32_t c, bool join)
{
    c = _charset.translate(c);
    const std::uint32_t previous = join ? _graphemeState : 0;
    const std::uint32_t props = UnicodeGraphemes::charProperties(c, previous);
    _graphemeState = props;
    const bool joins = UnicodeGraphemes::joined(props);
    const int w = UnicodeGraphemes::width(props);
    const int p = joins ? int((previous >> 1) & 3u) : 0;
    const int columns = viewWidth();
    const CursorStyle& style = pen();

    if (_cursorX - p + w > columns) {
        if (_terminal.modes.autoWrap) {
            // The cluster's cells are kept aside first: a one-row region scrolls the old line away.
            BufferLine& old = currentLine();
            const int clusterStart = std::max(0, _cursorX - p);
            std::unique_ptr<BufferLine> cluster;
            if (p > 0) {
                cluster = std::make_unique<BufferLine>(p);
                cluster->copyCellsFrom(old, clusterStart, p);
            }
            for (int x = clusterStart; x < old.length(); ++x)
                old.eraseCell(x, style);
            index();
            BufferLine& fresh = currentLine();
            fresh.isWrapped = true;
            if (cluster)
                fresh.copyCellsFrom(*cluster, 0, p);
            _cursorX = p;
        } else {
            _cursorX = columns - 1;
            if (w == 2)
                return false;
        }
    }

    BufferLine& line = currentLine();
    if (joins && _cursorX > 0) {
        int cellX = _cursorX - 1;
        if (_cursorX >= 2 && line.cellWidth(_cursorX - 1) == 0 && line.codePoint(_cursorX - 1) == 0)
            cellX = _cursorX - 2;
        if (cellX < line.length())
            line.joinCell(cellX, c, w);
        for (int step = 0; step < w - p && _cursorX < line.length(); ++step) {
            line.eraseCell(_cursorX, style);
            ++_cursorX;
        }
        return true;
    }

    if (_cursorX >= line.length())
        return false;
    line.setCell(_cursorX, style, CellData::makeContent(c, w));
    line.removeExtra(_cursorX);
    ++_cursorX;
    if (w == 2 && _cursorX < line.length()) {
        line.setCell(_cursorX, style, 0);
        line.removeExtra(_cursorX);
        ++_cursorX;
    }
    return false;
}

void Buffer::setCursorX(int x)
{
    _cursorX = std::clamp(x, 0, viewWidth() - 1);
}

void Buffer::setCursorY(int y)
{
    _cursorY = std::clamp(y, 0, viewHeight() - 1);
}

void Buffer::setCursor(int x, int y)
{
    setCursorX(x);
    if (_terminal.modes.origin)
        _cursorY = std::clamp(y + _marginTop, 0, _marginBottom);
    else
        setCursorY(y);
}

void Buffer::moveCursorX(int dx)
{
    setCursorX(cursorX() + dx);
}

void Buffer::moveCursorY(int dy)
{
    setCursorY(_cursorY + dy);
}

void Buffer::cursorGoForward()
{
    _cursorX = std::min(_cursorX + 1, viewWidth());
}

void Buffer::setCursorPendingWrap()
{
    _cursorX = viewWidth();
}

void Buffer::index()
{
    if (isInVerticalMargin()) {
        if (_cursorY < _marginBottom) {
            ++_cursorY;
            return;
        }
        if (_marginTop != 0 || _alternate) {
            scrollUp(1);
            return;
        }
        // Main buffer, region from the top: the top line goes into the scroll-back and the
        // rows below the region stay where they are.
        _lines.insert(absoluteMarginBottom() + 1, blankLine());
        return;
    }
    if (_cursorY < viewHeight() - 1) {
        ++_cursorY;
        return;
    }
    if (_alternate)
        scrollUp(1);
    else
        _lines.push(blankLine());
}

void Buffer::lineFeed()
{
    index();
    if (_terminal.modes.lineFeed)
        _cursorX = 0;
}

void Buffer::reverseIndex()
{
    if (isInVerticalMargin() && _cursorY == _marginTop) {
        scrollDown(1);
        return;
    }
    _cursorY = std::max(0, _cursorY - 1);
}

void Buffer::scrollUp(int n)
{
    _lines.scrollRegion(absoluteMarginTop(), absoluteMarginBottom(), std::max(0, n), viewWidth());
}

void Buffer::scrollDown(int n)
{
    _lines.scrollRegion(absoluteMarginTop(), absoluteMarginBottom(), -std::max(0, n), viewWidth());
}

void Buffer::setVerticalMargins(int top, int bottom)
{
    const int last = viewHeight() - 1;
    top = std::clamp(top, 0, last);
    bottom = std::clamp(bottom, 0, last);
    _marginTop = std::min(top, bottom);
    _marginBottom = bottom;
    if (_marginBottom < _marginTop)
        _marginBottom = _marginTop;
}

void Buffer::resetVerticalMargins()
{
    _marginTop = 0;
    _marginBottom = viewHeight() - 1;
}

void Buffer::insertBlankChars(int n)
{
    n = std::min(n, viewWidth());
    currentLine().insertCells(_cursorX, n, pen());
}

void Buffer::eraseChars(int n)
{
    n = std::min(n, viewWidth());
    const int x = cursorX();
    currentLine().eraseRange(x, x + n, pen());
}

void Buffer::deleteChars(int n)
{
    const int columns = viewWidth();
    const int x = std::clamp(_cursorX, 0, columns);
    currentLine().removeCells(x, std::min(n, columns - x), pen());
}

void Buffer::eraseLine()
{
    BufferLine& line = currentLine();
    line.isWrapped = false;
    line.eraseRange(0, viewWidth(), pen());
}

void Buffer::eraseLineToCursor()
{
    BufferLine& line = currentLine();
    line.isWrapped = false;
    line.eraseRange(0, cursorX() + 1, pen());
}

void Buffer::eraseLineFromCursor()
{
    BufferLine& line = currentLine();
    line.isWrapped = false;
    line.eraseRange(cursorX(), viewWidth(), pen());
}

void Buffer::eraseDisplay()
{
    const int first = scrollBack();
    for (int i = first; i < _lines.length(); ++i) {
        BufferLine& line = _lines[i];
        line.isWrapped = false;
        line.eraseRange(0, viewWidth(), pen());
    }
}

void Buffer::eraseDisplayToCursor()
{
    eraseLineToCursor();
    const int first = scrollBack();
    for (int i = first; i < absoluteCursorY(); ++i) {
        BufferLine& line = _lines[i];
        line.isWrapped = false;
        line.eraseRange(0, viewWidth(), pen());
    }
}

void Buffer::eraseDisplayFromCursor()
{
    eraseLineFromCursor();
    for (int i = absoluteCursorY() + 1; i < _lines.length(); ++i) {
        BufferLine& line = _lines[i];
        line.isWrapped = false;
        line.eraseRange(0, viewWidth(), pen());
    }
}

void Buffer::insertLines(int n)
{
    if (!isInVerticalMargin())
        return;
    _cursorX = 0;
    const int below = _marginBottom - _cursorY + 1;
    n = std::min(std::max(n, 0), below);
    _lines.scrollRegion(absoluteCursorY(), absoluteMarginBottom(), -n, viewWidth());
}

void Buffer::deleteLines(int n)
{
    if (!isInVerticalMargin())
        return;
    _cursorX = 0;
    const int below = _marginBottom - _cursorY + 1;
    n = std::min(std::max(n, 0), below);
    _lines.scrollRegion(absoluteCursorY(), absoluteMarginBottom(), n, viewWidth());
}

void Buffer::saveCursor()
{
    _savedX = _cursorX;
    _savedY = _cursorY;
    _savedPen = _terminal.cursor;
    _charset.save();
}

void Buffer::restoreCursor()
{
    _cursorX = _savedX;
    _cursorY = _savedY;
    _terminal.cursor = _savedPen;
    _charset.restore();
}

void Buffer::clear()
{
    _lines.clear();
    for (int r = 0; r < viewHeight(); ++r)
        _lines.push(blankLine());
}

void Buffer::clearScrollback()
{
    if (_lines.length() > viewHeight())
        _lines.trimStart(_lines.length() - viewHeight());
}

std::unique_ptr<CellAnchor> Buffer::createAnchor(int x, int lineIndex)
{
    BufferLine* line = _lines.at(lineIndex);
    if (!line)
        return nullptr;
    return line->createAnchor(x);
}

std::unique_ptr<CellAnchor> Buffer::createAnchorFromOffset(const CellOffset& offset)
{
    return createAnchor(offset.x, offset.y);
}

QString Buffer::getText(const BufferRangeLine& range) const
{
    const BufferRangeLine ordered = range.normalized();
    QString text;
    for (const BufferSegment& segment : ordered.toSegments()) {
        if (segment.line < 0 || segment.line >= _lines.length())
            continue;
        const BufferLine& line = _lines[segment.line];
        if (segment.line != ordered.begin.y && segment.line != 0 && !line.isWrapped)
            text += u'\n';
        text += line.getText(segment.start.value_or(0), segment.end.value_or(-1));
    }
    return text;
}

bool Buffer::isWordSeparator(char32_t codePoint)
{
    switch (codePoint) {
    case 0:
    case U' ':
    case U'.':
    case U':':
    case U'-':
    case U'\\':
    case U'"':
    case U'*':
    case U'+':
    case U'/':
        return true;
    default:
        return false;
    }
}

std::optional<BufferRangeLine> Buffer::getWordBoundary(const CellOffset& offset) const
{
    if (offset.y < 0 || offset.y >= _lines.length())
        return std::nullopt;
    const BufferLine& line = _lines[offset.y];
    const int columns = std::min(viewWidth(), line.length());
    const int x = std::clamp(offset.x, 0, columns);
    int start = x;
    while (start > 0 && !isWordSeparator(line.codePoint(start - 1)))
        --start;
    int end = x;
    while (end < columns && !isWordSeparator(line.codePoint(end)))
        ++end;
    if (start == end)
        return std::nullopt;
    return BufferRangeLine{{start, offset.y}, {end, offset.y}};
}

QString Buffer::toString() const
{
    const int digits = int(QString::number(_lines.length()).size());
    QString out;
    for (int i = 0; i < _lines.length(); ++i) {
        const BufferLine& line = _lines[i];
        out += QStringLiteral("%1: |%2|").arg(i, digits).arg(line.getText());
        if (line.isWrapped)
            out += QStringLiteral(" (\u23CE)");
        out += u'\n';
    }
    return out;
}

std::size_t Buffer::allocatedBytes() const
{
    std::size_t bytes = std::size_t(_lines.maxLength()) * sizeof(std::unique_ptr<BufferLine>);
    for (int i = 0; i < _lines.length(); ++i)
        bytes += sizeof(BufferLine) + _lines[i].allocatedBytes();
    return bytes;
}

void Buffer::resize(int oldColumns, int oldRows, int columns, int rows)
{
    columns = std::max(1, columns);
    // The ring never holds more lines than its capacity, so a taller screen could never fill.
    rows = std::clamp(rows, 1, _lines.maxLength());
    oldRows = std::clamp(oldRows, 1, _lines.maxLength());
    if (rows > oldRows) {
        // Rows come back from the scroll-back first, then blank lines are added below.
        for (int r = oldRows + 1; r <= rows; ++r) {
            if (_lines.length() < r)
                _lines.push(std::make_unique<BufferLine>(columns));
            else
                ++_cursorY;
        }
    } else if (rows < oldRows) {
        // The cursor's line stays on screen: the top goes into the scroll-back while the cursor is
        // below the new last row, then lines are cut from the bottom.
        for (int r = oldRows - 1; r >= rows; --r) {
            if (_cursorY > rows - 1)
                --_cursorY;
            else if (_lines.length() > 0)
                _lines.take(_lines.length() - 1);
        }
        if (_alternate && _lines.length() > rows)
            _lines.trimStart(_lines.length() - rows);
    }
    _cursorX = std::clamp(_cursorX, 0, columns - 1);
    _cursorY = std::clamp(_cursorY, 0, rows - 1);
    _savedX = std::clamp(_savedX, 0, columns - 1);
    _savedY = std::clamp(_savedY, 0, rows - 1);
    _marginTop = 0;
    _marginBottom = rows - 1;
    if (columns != oldColumns) {
        if (_alternate) {
            for (int i = 0; i < _lines.length(); ++i) {
                BufferLine& line = _lines[i];
                // A wide character cut in half is erased.
                if (columns < line.length() && line.cellWidth(columns - 1) == 2)
                    line.eraseCell(columns - 1, CursorStyle{});
                fitLine(line, columns);
            }
        } else {
            std::vector<std::unique_ptr<BufferLine>> lines = reflow(_lines, oldColumns, columns);
            while (int(lines.size()) < rows)
                lines.push_back(std::make_unique<BufferLine>(columns));
            _lines.replaceWith(std::move(lines));
        }
    }
    while (_lines.length() < rows)
        _lines.push(std::make_unique<BufferLine>(columns));
}

} // namespace tolvik::term
