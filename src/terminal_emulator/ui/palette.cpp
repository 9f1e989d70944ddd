#include "terminal_emulator/ui/palette.h"

namespace tolvik::term {

namespace {

const std::array<QColor, 24>& paletteGreyRamp()
{
    static const std::array<QColor, 24> greys = [] {
        std::array<QColor, 24> out;
        for (int i = 0; i < 24; ++i) {
            const int level = 8 + 10 * i;
            out[std::size_t(i)] = QColor(level, level, level);
        }
        return out;
    }();
    return greys;
}

int paletteCubeLevel(int k)
{
    return k == 0 ? 0 : 55 + 40 * k;
}

} // namespace

TerminalTheme TerminalTheme::withStandardColors(QColor cursor, QColor selection, QColor foreground, QColor background)
{
    TerminalTheme t;
    t.cursor = cursor;
    t.selection = selection;
    t.foreground = foreground;
    t.background = background;
    t.black = QColor::fromRgba(0xFF000000);
    t.red = QColor::fromRgba(0xFFCD3131);
    t.green = QColor::fromRgba(0xFF0DBC79);
    t.yellow = QColor::fromRgba(0xFFE5E510);
    t.blue = QColor::fromRgba(0xFF2472C8);
    t.magenta = QColor::fromRgba(0xFFBC3FBC);
    t.cyan = QColor::fromRgba(0xFF11A8CD);
    t.white = QColor::fromRgba(0xFFE5E5E5);
    t.brightBlack = QColor::fromRgba(0xFF666666);
    t.brightRed = QColor::fromRgba(0xFFF14C4C);
    t.brightGreen = QColor::fromRgba(0xFF23D18B);
    t.brightYellow = QColor::fromRgba(0xFFF5F543);
    t.brightBlue = QColor::fromRgba(0xFF3B8EEA);
    t.brightMagenta = QColor::fromRgba(0xFFD670D6);
    t.brightCyan = QColor::fromRgba(0xFF29B8DB);
    t.brightWhite = QColor::fromRgba(0xFFFFFFFF);
    return t;
}

QColor PaletteBuilder::paletteColor(int n) const
{
    const TerminalTheme& t = _theme;
    switch (n) {
    case 0: return t.black;
    case 1: return t.red;
    case 2: return t.green;
    case 3: return t.yellow;
    case 4: return t.blue;
    case 5: return t.magenta;
    case 6: return t.cyan;
    case 7: return t.white;
    case 8: return t.brightBlack;
    case 9: return t.brightRed;
    case 10: return t.brightGreen;
    case 11: return t.brightYellow;
    case 12: return t.brightBlue;
    case 13: return t.brightMagenta;
    case 14: return t.brightCyan;
    case 15: return t.brightWhite;
    default: break;
    }
    if (n >= 16 && n <= 231) {
        const int i = n - 16;
        return QColor(paletteCubeLevel(i / 36), paletteCubeLevel((i / 6) % 6), paletteCubeLevel(i % 6));
    }
    if (n >= 232 && n <= 255)
        return paletteGreyRamp()[std::size_t(n - 232)];
    return t.foreground; // an index the escape forms let through paints as plain text
}

TerminalPalette PaletteBuilder::build() const
{
    TerminalPalette out;
    for (int n = 0; n < 256; ++n)
        out[std::size_t(n)] = paletteColor(n);
    return out;
}

} // namespace tolvik::term
