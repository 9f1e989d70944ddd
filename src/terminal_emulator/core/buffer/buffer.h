#pragma once

#include "terminal_emulator/core/buffer/charset.h"
#include "terminal_emulator/core/buffer/line_ring.h"
#include "terminal_emulator/core/cursor_style.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvik::term {

class BufferLine;
class CellAnchor;
class Terminal;
struct BufferRangeLine;
struct CellOffset;

// One screen (main with scroll-back, or alternate) as a ring of lines, with its cursor, scroll
// margins, saved cursor and character sets. Rows count from the top of the screen, the last
// rows lines of the ring; absolute indices from the oldest line kept.
class Buffer
{
public:
    static constexpr int kDefaultMaxLines = 5000;

    Buffer(Terminal& terminal, bool alternate, int maxLines = kDefaultMaxLines);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    bool isAltBuffer() const { return _alternate; }
    const LineRing& lines() const { return _lines; }
    LineRing& lines() { return _lines; }
    int height() const { return _lines.length(); }
    int viewHeight() const;
    int viewWidth() const;
    int scrollBack() const { return _lines.length() - viewHeight(); }
    int maxLines() const { return _lines.maxLength(); }

    // 0 .. columns; the value columns is the pending-wrap column.
    int cursorXRaw() const { return _cursorX; }
    int cursorX() const;
    int cursorY() const { return _cursorY; }
    int absoluteCursorY() const { return _cursorY + scrollBack(); }
    BufferLine& currentLine() const { return _lines[absoluteCursorY()]; }
    int marginTop() const { return _marginTop; }
    int marginBottom() const { return _marginBottom; }
    int absoluteMarginTop() const { return _marginTop + scrollBack(); }
    int absoluteMarginBottom() const { return _marginBottom + scrollBack(); }
    bool isInVerticalMargin() const { return _cursorY >= _marginTop && _cursorY <= _marginBottom; }
    Charset& charset() { return _charset; }

    // Returns whether the code point joined the previous cell.
    bool writeChar(char32_t codePoint, bool join);

    void setCursorX(int x);
    void setCursorY(int y);
    void setCursor(int x, int y); // applies origin mode
    void moveCursorX(int dx);
    void moveCursorY(int dy);
    void cursorGoForward();
    // Puts the cursor into the pending-wrap column (after a tab without a further stop).
    void setCursorPendingWrap();

    void index();
    void lineFeed();
    void reverseIndex();
    void scrollUp(int n);
    void scrollDown(int n);
    void setVerticalMargins(int top, int bottom);
    void resetVerticalMargins();

    void insertBlankChars(int n);
    void eraseChars(int n);
    void deleteChars(int n);
    void eraseLine();
    void eraseLineToCursor();
    void eraseLineFromCursor();
    void eraseDisplay();
    void eraseDisplayToCursor();
    void eraseDisplayFromCursor();
    void insertLines(int n);
    void deleteLines(int n);

    void saveCursor();
    void restoreCursor();

    void clear();
    void clearScrollback();
    std::unique_ptr<CellAnchor> createAnchor(int x, int lineIndex);
    // The caller owns the anchor; none when the line is not in the buffer.
    std::unique_ptr<CellAnchor> createAnchorFromOffset(const CellOffset& offset);

    // The range's text: soft-wrapped lines joined, every hard line break one "\n".
    QString getText(const BufferRangeLine& range) const;
    // The word around a cell, for double-click selection; none on a separator after a separator.
    std::optional<BufferRangeLine> getWordBoundary(const CellOffset& offset) const;
    static bool isWordSeparator(char32_t codePoint);
    // Diagnostics: one "index: |text|" row per line, " (⏎)" on wrapped ones.
    QString toString() const;
    // Fits the lines to a new size: rows are taken from or given to the scroll-back at the top,
    // the main buffer rewraps its logical lines to the new width, the alternate one cuts or pads.
    // The cursor keeps its screen row and column, clamped onto the screen.
    void resize(int oldColumns, int oldRows, int columns, int rows);

    std::uint32_t graphemeState() const { return _graphemeState; }
    // The bytes the screen's lines hold: the ring's slots, each line object and its cells.
    std::size_t allocatedBytes() const;

private:
    std::unique_ptr<BufferLine> blankLine() const;
    const CursorStyle& pen() const;

    Terminal& _terminal;
    bool _alternate;
    int _cursorX = 0;
    int _cursorY = 0;
    int _marginTop = 0;
    int _marginBottom = 0;
    int _savedX = 0;
    int _savedY = 0;
    CursorStyle _savedPen;
    Charset _charset;
    LineRing _lines;
    std::uint32_t _graphemeState = 0;
};

} // namespace tolvik::term
