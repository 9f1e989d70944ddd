#pragma once

#include "core/layout/navigation_items.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace tolvik {

// Line glyphs of the shell drawn with the painter, so the frame reads the
// same with or without the icon font.
enum class ShellGlyph {
    sidebar, close, back, chevronsUpDown, check, plus, personal, assistantOpen, assistantClose,
    minimize, maximize, restore
};

void paintShellGlyph(QPainter& painter, const QRectF& box, ShellGlyph glyph, const QColor& color);
void paintNavGlyph(QPainter& painter, const QRectF& box, NavGlyph glyph, const QColor& color);

} // namespace tolvik
