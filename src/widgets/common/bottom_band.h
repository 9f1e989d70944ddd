#pragma once

class QWidget;

namespace tolvik {

// Named on a widget that lays a bar over its bottom edge (the phone layout's bottom bar): the bar's
// height, an int. What reaches into that band reads it, to scroll its last row clear of the bar or
// to stand its own bottom controls above it.
inline constexpr const char* kBottomBarBand = "tolvikBottomBarBand";

// The band of the nearest ancestor of `widget` that names one, when `widget` shows to it and its
// bottom edge reaches into the band; else 0.
int bottomBarBandOver(const QWidget& widget);

} // namespace tolvik
