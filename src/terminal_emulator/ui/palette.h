#pragma once

#include <QColor>

#include <array>

namespace tolvik::term {

// The colours a terminal is painted with; the 16 named slots are palette entries 0 to 15.
struct TerminalTheme
{
    QColor cursor;
    QColor selection;
    QColor foreground;
    QColor background;
    QColor black, red, green, yellow, blue, magenta, cyan, white;
    QColor brightBlack, brightRed, brightGreen, brightYellow, brightBlue, brightMagenta, brightCyan, brightWhite;

    bool operator==(const TerminalTheme&) const = default;

    // The named slots most terminals ship with; cursor, selection and the two defaults from the caller.
    static TerminalTheme withStandardColors(QColor cursor, QColor selection, QColor foreground, QColor background);
};

using TerminalPalette = std::array<QColor, 256>;

// The 256 colours: the theme's 16, the 6x6x6 cube and the 24-step grey ramp.
class PaletteBuilder
{
public:
    explicit PaletteBuilder(const TerminalTheme& theme) : _theme(theme) { }
    TerminalPalette build() const;
    QColor paletteColor(int index) const;

private:
    const TerminalTheme& _theme;
};

} // namespace tolvik::term
