#pragma once

#include "terminal_emulator/core/buffer/cell.h"
#include "terminal_emulator/core/cursor_style.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvik::term {

class CellAnchor;
class LineRing;

// One screen line: four 32-bit words a cell in one array, with a side table only for the
// cells that carry combining text or an image tile. A blank line holds no array until a cell
// gets something other than blank, so a tall, wide screen costs only what is drawn on it.
class BufferLine
{
public:
    explicit BufferLine(int length);
    ~BufferLine();
    BufferLine(const BufferLine&) = delete;
    BufferLine& operator=(const BufferLine&) = delete;

    int length() const { return _length; }
    int capacity() const { return _capacity; }
    bool isWrapped = false;

    // The ring holding the line (none once it left it) and its absolute index there.
    LineRing* ring() const { return _ring; }
    int index() const;

    CellData cell(int x) const;
    void getCellData(int x, CellData& out) const { out = cell(x); }
    std::uint32_t content(int x) const { return _cells ? _cells[std::size_t(x) * 4 + 3] : 0u; }
    char32_t codePoint(int x) const { return char32_t(content(x) & CellData::kCodePointMask); }
    int cellWidth(int x) const { return int((content(x) >> CellData::kWidthShift) & 3u); }
    void setCell(int x, const CursorStyle& pen, std::uint32_t content);
    void setContent(int x, std::uint32_t content);

    // The pen's colours and attributes, content 0, no extra.
    void eraseCell(int x, const CursorStyle& pen);
    void eraseRange(int start, int end, const CursorStyle& pen);
    void insertCells(int start, int n, const CursorStyle& pen);
    void removeCells(int start, int n, const CursorStyle& pen);

    int getTrimmedLength(int columns) const;
    int getTrimmedLength() const { return getTrimmedLength(_length); }
    std::optional<std::u32string> getCombining(int x) const;
    void addCombining(int x, char32_t codePoint);
    void joinCell(int x, char32_t codePoint, int width);
    void removeExtra(int x);
    bool hasExtras() const { return _extras && !_extras->empty(); }

    void copyCellsFrom(const BufferLine& source, int sourceColumn, int count);
    void copyFrom(const BufferLine& source, int sourceColumn, int targetColumn, int count);
    void resize(int length);
    // Blanks the cells [start, end) with the default pen, leaving their side table alone.
    void blankCells(int start, int end);

    // Whether the cell array exists, and the bytes the line holds beyond its own object.
    bool hasCellStorage() const { return bool(_cells); }
    std::size_t allocatedBytes() const;

    // The code points of the non-empty cells in [start, end), each with its combining text.
    QString getText(int start = 0, int end = -1) const;
    std::u32string getText32(int start = 0, int end = -1) const;
    QString toString() const { return getText(); }

    std::unique_ptr<CellAnchor> createAnchor(int x);
    const std::vector<CellAnchor*>& anchors() const { return _anchors; }

    // Image tiles: id << 32 | row << 16 | column.
    void setImageTile(int x, std::uint64_t tile);
    std::optional<std::uint64_t> imageTile(int x) const;
    std::vector<int> imageTileCells() const;

    static int capacityFor(int length);

private:
    friend class CellAnchor;
    friend class LineRing;

    struct Extra
    {
        std::u32string combining;
        std::optional<std::uint64_t> tile;
        bool empty() const { return combining.empty() && !tile; }
    };
    Extra& extraAt(int x);
    // Makes the cell array (all blank) before the first cell that is not blank is written.
    void allocateCells();
    static bool isBlankPen(const CursorStyle& pen)
    {
        return pen.foreground == 0 && pen.background == 0 && pen.attrs == 0;
    }
    void shiftExtras(int start, int delta);
    void moveCells(int from, int to, int count);
    void detachAnchor(CellAnchor* anchor);

    int _length = 0;
    int _capacity = 0;
    std::unique_ptr<std::uint32_t[]> _cells;
    std::unique_ptr<std::map<int, Extra>> _extras;
    std::vector<CellAnchor*> _anchors;
    LineRing* _ring = nullptr;
    std::int64_t _absoluteIndex = 0;
};

// The painter's key for a cell's layout: Jenkins' one-at-a-time hash in 29-bit arithmetic over
// two to four values (a cell's words and its combining text's hash).
inline std::uint32_t hashValues(std::int64_t a, std::int64_t b, std::optional<std::int64_t> c = std::nullopt,
    std::optional<std::int64_t> d = std::nullopt)
{
    constexpr std::int64_t mask = (std::int64_t(1) << 29) - 1;
    std::int64_t h = 0;
    auto combine = [&h](std::int64_t v) {
        h = ((h + v) * 1025) & mask;
        h ^= h >> 6;
    };
    combine(a);
    combine(b);
    if (c)
        combine(*c);
    if (d)
        combine(*d);
    h = (h * 9) & mask;
    h ^= h >> 11;
    h = (h * 32769) & mask;
    return std::uint32_t(h);
}

} // namespace tolvik::term
