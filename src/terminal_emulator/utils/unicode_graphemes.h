#pragma once

#include <cstdint>

namespace tolvik::term {

// Cell widths and grapheme joining for text written to the screen (Unicode 13.0).
//
// A character's information is six bits: the break class in bits 0-3 (0 other, 1 Prepend,
// 2 Extend, 3 Regional_Indicator, 4 SpacingMark, 5 L, 6 V, 7 T, 8 LV, 9 LVT, 10 ZWJ,
// 11 Extended_Pictographic) and the width class in bits 4-5 (3 wide, 2 ambiguous, 0 other).
//
// charProperties packs its result as: bit 0 joined the previous cluster, bits 1-2 the
// cluster's width now (1 or 2), bits 3-26 the state the next character is joined against.
// The caller keeps it and passes it back as `previous`, or 0 where joining is not allowed.
namespace UnicodeGraphemes {

std::uint32_t charProperties(char32_t codePoint, std::uint32_t previous);

inline bool joined(std::uint32_t properties) { return (properties & 1u) != 0; }
inline int width(std::uint32_t properties) { return int((properties >> 1) & 3u); }

// The six-bit information of a code point.
std::uint8_t info(char32_t codePoint);

// The run table the information comes from: first code point << 6 | information.
const std::uint32_t* runTable();
int runTableSize();

} // namespace UnicodeGraphemes

} // namespace tolvik::term
