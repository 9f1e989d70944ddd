#include "widgets/layout/shell_icon_button.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"

#include <QPainter>

namespace tolvik {

ShellIconButton::ShellIconButton(ShellGlyph glyph, const QString& tooltip, QWidget* parent)
    : AppInteraction(parent), _glyph(glyph)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void ShellIconButton::setGlyph(ShellGlyph glyph)
{
    _glyph = glyph;
    update();
}

void ShellIconButton::setTooltipText(const QString& tooltip)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void ShellIconButton::setGlyphColor(std::optional<QColor> color)
{
    _color = std::move(color);
    update();
}

void ShellIconButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    if (hotProgress() > 0) {
        QColor fill = tokens.ink(8);
        fill.setAlphaF(fill.alphaF() * hotProgress());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    }
    const QRectF glyphBox(box.center().x() - 10, box.center().y() - 10, 20, 20);
    paintShellGlyph(painter, glyphBox, _glyph, _color.value_or(AppleColors::getLabel(tokens.brightness)));
}

} // namespace tolvik
