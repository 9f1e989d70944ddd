#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QEvent;
class QPainter;

namespace tolvik {

// The icon font at a pixel size, built once by its owner (not at each paint).
QFont taskBadgeIconFont(double size);
// The pack's text font at a weight and size, likewise built once.
QFont taskBadgeTextFont(int weight, double size, double letterSpacing = 0);
QString taskBadgeGlyphText(char32_t codePoint);
// A tooltip that shows remote text (names, titles) as written: text that Qt would
// take for markup is escaped; plain text stays as it is.
QString taskBadgePlainToolTip(const QString& text);
// A theme change reaches every widget as a new palette or style.
bool isTaskBadgeThemeEvent(const QEvent* event);

// One glyph of `font` centred in `box`, turned by `degrees` about its centre.
void paintTaskBadgeGlyph(QPainter& painter, const QRectF& box, const QFont& font, const QString& glyph,
                         const QColor& color, double degrees = 0);

} // namespace tolvik
