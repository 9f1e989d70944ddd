#pragma once

#include <QString>
#include <QStringList>

namespace tolvik {

// The fonts the build bundled (Geist, Geist Mono, Press Start 2P, the Lucide
// icon font) when set-up could fetch them. Without them text falls back to
// Debian's fonts and icon glyphs are unavailable.
class ThemeFonts
{
public:
    // Registers the bundled fonts with Qt once; later calls only answer.
    // Returns the families that were added. Needs a QGuiApplication.
    static QStringList ensureLoaded();

    // Whether the family can be drawn with its own glyphs (bundled or installed).
    static bool isAvailable(const QString& family);

    // The icon font's family ("lucide").
    static QString iconFamily();
    // Whether the icon font is loaded and has a glyph at that code point.
    static bool hasIconGlyph(char32_t codePoint);
};

} // namespace tolvik
