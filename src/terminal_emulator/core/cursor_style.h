#pragma once

#include <cstdint>

namespace tolvik::term {

// Colour words: the kind in bits 25-26, the value in bits 0-23.
namespace CellColor {
constexpr std::uint32_t kDefault = 0;
constexpr std::uint32_t kNamed = 0x2000000;   // + 0..15
constexpr std::uint32_t kPalette = 0x4000000; // + 0..255
constexpr std::uint32_t kRgb = 0x6000000;     // + r << 16 | g << 8 | b
constexpr std::uint32_t kindMask = 0x6000000;
constexpr std::uint32_t valueMask = 0xffffff;
} // namespace CellColor

// Attribute bits of the third word.
namespace CellAttr {
constexpr std::uint32_t bold = 1u << 0;
constexpr std::uint32_t faint = 1u << 1;
constexpr std::uint32_t italic = 1u << 2;
constexpr std::uint32_t underline = 1u << 3;
constexpr std::uint32_t blink = 1u << 4;
constexpr std::uint32_t inverse = 1u << 5;
constexpr std::uint32_t invisible = 1u << 6;
constexpr std::uint32_t strikethrough = 1u << 7;
} // namespace CellAttr

// The pen: the three words given to every cell written or erased.
struct CursorStyle
{
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint32_t attrs = 0;

    void reset() { *this = CursorStyle{}; }
    void set(std::uint32_t attr) { attrs |= attr; }
    void unset(std::uint32_t attr) { attrs &= ~attr; }
    void setForegroundNamed(int n) { foreground = CellColor::kNamed + std::uint32_t(n); }
    void setBackgroundNamed(int n) { background = CellColor::kNamed + std::uint32_t(n); }
    void setForegroundColor256(int n) { foreground = CellColor::kPalette + std::uint32_t(n); }
    void setBackgroundColor256(int n) { background = CellColor::kPalette + std::uint32_t(n); }
    void setForegroundColorRgb(int r, int g, int b) { foreground = CellColor::kRgb + rgb(r, g, b); }
    void setBackgroundColorRgb(int r, int g, int b) { background = CellColor::kRgb + rgb(r, g, b); }
    void resetForegroundColor() { foreground = 0; }
    void resetBackgroundColor() { background = 0; }

    bool operator==(const CursorStyle&) const = default;

private:
    static std::uint32_t rgb(int r, int g, int b)
    {
        return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    }
};

} // namespace tolvik::term
