#include "widgets/ui/text/glyph_label.h"

#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

#include <cmath>

namespace tolvik {

GlyphLabel::GlyphLabel(char32_t glyph, double glyphSize, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _glyphSize(glyphSize), _color(std::move(color)),
      _box(int(std::ceil(glyphSize)), int(std::ceil(glyphSize)))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void GlyphLabel::setGlyph(char32_t glyph)
{
    if (_glyph == glyph)
        return;
    _glyph = glyph;
    update();
}

void GlyphLabel::setColor(std::function<QColor()> color)
{
    _color = std::move(color);
    update();
}

QColor GlyphLabel::color() const
{
    return _color ? _color() : palette().color(QPalette::WindowText);
}

void GlyphLabel::setBoxSize(QSize size)
{
    _box = size;
    updateGeometry();
}

void GlyphLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAppGlyph(painter, QRectF(rect()), _glyph, _glyphSize, color());
}

} // namespace tolvik
