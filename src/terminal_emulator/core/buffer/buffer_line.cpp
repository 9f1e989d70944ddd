#include "terminal_emulator/core/buffer/buffer_line.h"

#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/buffer/line_ring.h"

#include <algorithm>
#include <cstring>

namespace tolvik::term {

CellAnchor::~CellAnchor()
{
    dispose();
}

bool CellAnchor::attached() const
{
    return _line && _line->ring();
}

int CellAnchor::y() const
{
    return _line ? _line->index() : -1;
}

void CellAnchor::dispose()
{
    if (!_line)
        return;
    auto& list = _line->_anchors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    _line = nullptr;
}

void CellAnchor::reparent(BufferLine& line, int x)
{
    dispose();
    _line = &line;
    _x = x;
    line._anchors.push_back(this);
}

int BufferLine::capacityFor(int length)
{
    if (length <= 255) {
        int c = 64;
        while (c < length)
            c *= 2;
        return c;
    }
    return 256 + ((length - 256 + 31) / 32) * 32;
}

BufferLine::BufferLine(int length)
    : _length(std::max(0, length))
    , _capacity(capacityFor(_length))
{
}

void BufferLine::allocateCells()
{
    if (!_cells)
        _cells.reset(new std::uint32_t[std::size_t(_capacity) * 4]());
}

std::size_t BufferLine::allocatedBytes() const
{
    std::size_t bytes = _cells ? std::size_t(_capacity) * 4 * sizeof(std::uint32_t) : 0;
    if (_extras)
        bytes += sizeof(*_extras) + _extras->size() * (sizeof(std::pair<const int, Extra>) + 32);
    return bytes + _anchors.capacity() * sizeof(CellAnchor*);
}

BufferLine::~BufferLine()
{
    for (CellAnchor* anchor : _anchors)
        anchor->_line = nullptr;
}

int BufferLine::index() const
{
    return _ring ? int(_absoluteIndex - _ring->absoluteStart()) : -1;
}

CellData BufferLine::cell(int x) const
{
    if (!_cells)
        return CellData{};
    const std::uint32_t* w = &_cells[std::size_t(x) * 4];
    return CellData{w[0], w[1], w[2], w[3]};
}

void BufferLine::setCell(int x, const CursorStyle& pen, std::uint32_t content)
{
    if (!_cells) {
        if (content == 0 && isBlankPen(pen))
            return;
        allocateCells();
    }
    std::uint32_t* w = &_cells[std::size_t(x) * 4];
    w[0] = pen.foreground;
    w[1] = pen.background;
    w[2] = pen.attrs;
    w[3] = content;
}

void BufferLine::setContent(int x, std::uint32_t content)
{
    if (!_cells) {
        if (content == 0)
            return;
        allocateCells();
    }
    _cells[std::size_t(x) * 4 + 3] = content;
}

void BufferLine::eraseCell(int x, const CursorStyle& pen)
{
    if (x < 0 || x >= _length)
        return;
    setCell(x, pen, 0);
    removeExtra(x);
}

void BufferLine::removeExtra(int x)
{
    if (_extras)
        _extras->erase(x);
}

BufferLine::Extra& BufferLine::extraAt(int x)
{
    if (!_extras)
        _extras = std::make_unique<std::map<int, Extra>>();
    return (*_extras)[x];
}

void BufferLine::eraseRange(int start, int end, const CursorStyle& pen)
{
    start = std::max(0, start);
    if (start > 0 && start - 1 < _length && cellWidth(start - 1) == 2)
        eraseCell(start - 1, pen);
    if (end > start && end < _length && cellWidth(end - 1) == 2)
        eraseCell(end, pen);
    const int stop = std::min(end, _length);
    if (start == 0 && stop == _length && isBlankPen(pen)) {
        // A whole line blanked gives its storage back.
        _cells.reset();
        _extras.reset();
        return;
    }
    for (int x = start; x < stop; ++x)
        eraseCell(x, pen);
}

void BufferLine::moveCells(int from, int to, int count)
{
    if (count <= 0 || !_cells)
        return;
    std::memmove(&_cells[std::size_t(to) * 4], &_cells[std::size_t(from) * 4],
        std::size_t(count) * 4 * sizeof(std::uint32_t));
}

void BufferLine::shiftExtras(int start, int delta)
{
    if (!_extras || _extras->empty())
        return;
    auto shifted = std::make_unique<std::map<int, Extra>>();
    for (auto& [k, extra] : *_extras) {
        if (k < start) {
            if (k < start + delta)
                (*shifted)[k] = std::move(extra);
        } else {
            const int to = k + delta;
            if (to < _length && to >= 0)
                (*shifted)[to] = std::move(extra);
        }
    }
    _extras = std::move(shifted);
}

void BufferLine::detachAnchor(CellAnchor* anchor)
{
    anchor->_line = nullptr;
}

void BufferLine::insertCells(int start, int n, const CursorStyle& pen)
{
    if (start < 0 || start >= _length || n <= 0)
        return;
    n = std::min(n, _length - start);
    if (start > 0 && cellWidth(start - 1) == 2)
        eraseCell(start - 1, pen);
    if (start + n < _length)
        moveCells(start, start + n, _length - n - start);
    shiftExtras(start, n);
    for (int x = start; x < std::min(start + n, _length); ++x) {
        setCell(x, pen, 0);
        removeExtra(x);
    }
    if (cellWidth(_length - 1) == 2)
        eraseCell(_length - 1, pen);
    std::vector<CellAnchor*> kept;
    kept.reserve(_anchors.size());
    for (CellAnchor* anchor : _anchors) {
        if (anchor->_x >= start + n) {
            anchor->_x += n;
            if (anchor->_x >= _length) {
                detachAnchor(anchor);
                continue;
            }
        }
        kept.push_back(anchor);
    }
    _anchors = std::move(kept);
}

void BufferLine::removeCells(int start, int n, const CursorStyle& pen)
{
    if (start < 0 || start >= _length || n <= 0)
        return;
    n = std::min(n, _length - start);
    if (start + n < _length)
        moveCells(start + n, start, _length - start - n);
    shiftExtras(start + n, -n);
    for (int x = _length - n; x < _length; ++x) {
        setCell(x, pen, 0);
        removeExtra(x);
    }
    if (start > 0 && cellWidth(start - 1) == 2)
        eraseCell(start - 1, pen);
    std::vector<CellAnchor*> kept;
    kept.reserve(_anchors.size());
    for (CellAnchor* anchor : _anchors) {
        if (anchor->_x >= start && anchor->_x < start + n) {
            detachAnchor(anchor);
            continue;
        }
        if (anchor->_x >= start + n)
            anchor->_x -= n;
        kept.push_back(anchor);
    }
    _anchors = std::move(kept);
}

int BufferLine::getTrimmedLength(int columns) const
{
    if (!_cells)
        return 0;
    const int count = std::min({columns, _capacity, _length});
    for (int x = count - 1; x >= 0; --x) {
        if (codePoint(x) != 0)
            return x + std::max(1, cellWidth(x));
    }
    return 0;
}

std::optional<std::u32string> BufferLine::getCombining(int x) const
{
    if (!_extras)
        return std::nullopt;
    auto it = _extras->find(x);
    if (it == _extras->end() || it->second.combining.empty())
        return std::nullopt;
    return it->second.combining;
}

void BufferLine::addCombining(int x, char32_t codePoint)
{
    extraAt(x).combining.push_back(codePoint);
}

void BufferLine::joinCell(int x, char32_t codePoint, int width)
{
    const std::uint32_t c = content(x);
    setContent(x, CellData::makeContent(char32_t(c & CellData::kCodePointMask), width));
    addCombining(x, codePoint);
}

void BufferLine::copyCellsFrom(const BufferLine& source, int sourceColumn, int count)
{
    count = std::min({count, _length, source._length - sourceColumn});
    if (source._cells)
        allocateCells();
    for (int i = 0; i < count; ++i) {
        if (source._cells)
            std::memcpy(&_cells[std::size_t(i) * 4], &source._cells[std::size_t(sourceColumn + i) * 4],
                4 * sizeof(std::uint32_t));
        else if (_cells)
            std::memset(&_cells[std::size_t(i) * 4], 0, 4 * sizeof(std::uint32_t));
        const Extra* from = nullptr;
        if (source._extras) {
            auto it = source._extras->find(sourceColumn + i);
            if (it != source._extras->end())
                from = &it->second;
        }
        if (from)
            extraAt(i) = *from;
        else
            removeExtra(i);
    }
}

void BufferLine::copyFrom(const BufferLine& source, int sourceColumn, int targetColumn, int count)
{
    count = std::min(count, source._length - sourceColumn);
    if (count <= 0)
        return;
    resize(targetColumn + count);
    if (source._cells) {
        allocateCells();
        std::memcpy(&_cells[std::size_t(targetColumn) * 4], &source._cells[std::size_t(sourceColumn) * 4],
            std::size_t(count) * 4 * sizeof(std::uint32_t));
    } else {
        blankCells(targetColumn, targetColumn + count);
    }
    if (_extras) {
        for (auto it = _extras->lower_bound(targetColumn); it != _extras->end() && it->first < targetColumn + count;)
            it = _extras->erase(it);
    }
    if (source._extras) {
        for (auto it = source._extras->lower_bound(sourceColumn);
             it != source._extras->end() && it->first < sourceColumn + count; ++it)
            extraAt(it->first - sourceColumn + targetColumn) = it->second;
    }
}

void BufferLine::resize(int length)
{
    length = std::max(0, length);
    if (length > _capacity) {
        const int capacity = capacityFor(length);
        if (_cells) {
            std::unique_ptr<std::uint32_t[]> cells(new std::uint32_t[std::size_t(capacity) * 4]());
            std::memcpy(cells.get(), _cells.get(), std::size_t(_capacity) * 4 * sizeof(std::uint32_t));
            _cells = std::move(cells);
        }
        _capacity = capacity;
    }
    _length = length;
    for (CellAnchor* anchor : _anchors)
        anchor->_x = std::min(anchor->_x, _length);
    if (_extras) {
        for (auto it = _extras->lower_bound(_length); it != _extras->end();)
            it = _extras->erase(it);
    }
}

void BufferLine::blankCells(int start, int end)
{
    start = std::max(0, start);
    end = std::min(end, _capacity);
    if (!_cells || end <= start)
        return;
    std::memset(&_cells[std::size_t(start) * 4], 0, std::size_t(end - start) * 4 * sizeof(std::uint32_t));
}

std::u32string BufferLine::getText32(int start, int end) const
{
    start = std::max(0, start);
    if (end < 0 || end > _length)
        end = _length;
    std::u32string out;
    if (!_cells)
        return out;
    for (int x = start; x < end; ++x) {
        const char32_t c = codePoint(x);
        if (c == 0)
            continue;
        if (x + cellWidth(x) > end)
            continue;
        out.push_back(c);
        if (_extras) {
            auto it = _extras->find(x);
            if (it != _extras->end())
                out += it->second.combining;
        }
    }
    return out;
}

QString BufferLine::getText(int start, int end) const
{
    const std::u32string text = getText32(start, end);
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

std::unique_ptr<CellAnchor> BufferLine::createAnchor(int x)
{
    std::unique_ptr<CellAnchor> anchor(new CellAnchor(this, x));
    _anchors.push_back(anchor.get());
    return anchor;
}

void BufferLine::setImageTile(int x, std::uint64_t tile)
{
    if (x < 0 || x >= _length)
        return;
    extraAt(x).tile = tile;
}

std::optional<std::uint64_t> BufferLine::imageTile(int x) const
{
    if (!_extras)
        return std::nullopt;
    auto it = _extras->find(x);
    if (it == _extras->end())
        return std::nullopt;
    return it->second.tile;
}

std::vector<int> BufferLine::imageTileCells() const
{
    std::vector<int> cells;
    if (!_extras)
        return cells;
    for (const auto& [x, extra] : *_extras) {
        if (x < _length && extra.tile)
            cells.push_back(x);
    }
    return cells;
}

} // namespace tolvik::term
