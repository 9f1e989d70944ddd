#pragma once

// The splash's product name and the mark that stands in for a missing logo, as glyph outlines made
// when the program is built from the bundled font. The first frame draws them before any font is
// registered or the font database is filled, which costs more than the rest of that frame.

#include <QtGlobal>

class QPainterPath;

namespace tolvik {

// What the outlines are made of; the build's generator and the splash read the same values.
struct SplashTextLook
{
    const char* text;
    int pixelSize;
    int letterSpacing;
};
inline constexpr const char* kSplashFontFamily = "Geist";
inline constexpr SplashTextLook kSplashTitleLook{"Tolvik", 28, 4};
inline constexpr SplashTextLook kSplashMarkLook{"T", 72, 0};

struct SplashOutlinePoint
{
    // QPainterPath::ElementType: move, line, curve, curve data.
    quint8 type;
    float x;
    float y;
};

// One line of text with its baseline at y = 0 and its pen starting at x = 0.
struct SplashOutline
{
    const SplashOutlinePoint* points;
    int count;
    float advance; // the pen's travel over the whole text, letter spacing included
    int ascent;
    int height;
};

const SplashOutline& splashTitleOutline();
const SplashOutline& splashMarkOutline();
QPainterPath splashOutlinePath(const SplashOutline& outline);

} // namespace tolvik
