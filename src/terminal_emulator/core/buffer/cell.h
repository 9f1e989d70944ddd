#pragma once

#include <cstdint>

namespace tolvik::term {

// One cell's four words: foreground, background, attributes and content. Content holds the
// base code point in bits 0-20 and the width (0, 1 or 2) in bits 22-23.
struct CellData
{
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint32_t attrs = 0;
    std::uint32_t content = 0;

    char32_t codePoint() const { return char32_t(content & kCodePointMask); }
    int width() const { return int((content >> kWidthShift) & 3u); }

    static constexpr std::uint32_t kCodePointMask = 0x1fffff;
    static constexpr int kWidthShift = 22;
    static std::uint32_t makeContent(char32_t codePoint, int width)
    {
        return (std::uint32_t(codePoint) & kCodePointMask) | (std::uint32_t(width & 3) << kWidthShift);
    }
};

// A cell position: column and absolute line index in a buffer's ring.
struct CellOffset
{
    int x = 0;
    int y = 0;
    bool operator==(const CellOffset&) const = default;
};

} // namespace tolvik::term
