#pragma once

#include "terminal_emulator/core/buffer/cell.h"
#include "terminal_emulator/ui/palette.h"
#include "terminal_emulator/ui/paragraph_cache.h"
#include "terminal_emulator/ui/terminal_style.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace tolvik::term {

class BufferLine;

// The run cache's key: colour, the bold and italic bits, and the text.
struct TerminalRunKey
{
    QRgb color = 0;
    std::uint32_t style = 0;
    QString text;
    bool operator==(const TerminalRunKey&) const = default;
};

struct TerminalRunKeyHash
{
    std::size_t operator()(const TerminalRunKey& key) const;
};

// One piece of text the painter drew, for whoever watches (tests, the bench).
struct TerminalTextDraw
{
    QString text;
    QPointF at;
    QColor color;
    bool run = false; // a batched run of ASCII, not a lone cell
};

// Turns buffer lines into pixels: measures the cell from the style, keeps the palette and two
// caches of laid-out text (single cells by hash, ASCII runs by colour, style and text).
class TerminalPainter
{
public:
    static constexpr std::size_t kGlyphCacheCapacity = 10240;
    static constexpr std::size_t kRunCacheCapacity = 1024;

    TerminalPainter(TerminalStyle style, double textScale, TerminalTheme theme);

    const TerminalStyle& textStyle() const { return _style; }
    double textScale() const { return _scale; }
    const TerminalTheme& theme() const { return _theme; }
    // Each clears what was laid out with the old value; an equal value changes nothing.
    void setTextStyle(const TerminalStyle& style);
    void setTextScale(double scale);
    void setTheme(const TerminalTheme& theme);
    // The system's fonts changed: measure again, forget every layout.
    void clearFontCache();

    QSizeF cellSize();
    const TerminalPalette& palette();

    void paintLine(QPainter& painter, QPointF offset, const BufferLine& line);
    void paintCursor(QPainter& painter, QPointF offset, TerminalCursorType type, bool hasFocus);

    // Colour words resolved against the palette; default gives the fallback.
    QColor resolveColor(std::uint32_t word, const std::optional<QColor>& fallback);
    QColor textColor(const CellData& cell);
    std::optional<QColor> backgroundColor(const CellData& cell);
    // The whole screen in reverse video (DEC 5): every cell's inverse flips, and a cell on the
    // default background shows the theme's background on the reversed screen.
    void setScreenReversed(bool reversed);
    bool screenReversed() const { return _screenReversed; }
    QFont font(bool bold, bool italic, bool underline) const;

    std::size_t glyphCacheLength() const { return _glyphCache.length(); }
    std::size_t runCacheLength() const { return _runCache.length(); }
    bool paletteBuilt() const { return _palette.has_value(); }
    std::function<void(const TerminalTextDraw&)> onTextDrawn;

private:
    void measure();
    void forgetLayouts();
    const std::array<std::uint8_t, 127>& gridTable(int styleKey);
    void paintBackgroundRun(QPainter& painter, QPointF offset, const BufferLine& line, int start, int end,
                            const std::optional<QColor>& color);
    void paintForegrounds(QPainter& painter, QPointF offset, const BufferLine& line, int start, int end);
    void paintCell(QPainter& painter, QPointF offset, const BufferLine& line, int x, const CellData& cell);
    void draw(QPainter& painter, QPointF at, const TerminalParagraph& paragraph, const QString& text, bool run);

    TerminalStyle _style;
    double _scale;
    TerminalTheme _theme;
    bool _screenReversed = false;
    std::optional<TerminalPalette> _palette;
    std::optional<QSizeF> _cellSize;
    ParagraphCache<std::uint32_t> _glyphCache{kGlyphCacheCapacity};
    ParagraphCache<TerminalRunKey, TerminalRunKeyHash> _runCache{kRunCacheCapacity};
    std::map<int, std::array<std::uint8_t, 127>> _asciiGridFit;
    std::u32string _runCodes;
    mutable QStringList _families; // the style's, "monospace" resolved to an installed family
};

} // namespace tolvik::term
