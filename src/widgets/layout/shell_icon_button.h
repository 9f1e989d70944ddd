#pragma once

#include "widgets/layout/shell_glyphs.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>

#include <optional>

namespace tolvik {

// A 32-point icon button of headers and panels with a painted shell glyph.
class ShellIconButton : public AppInteraction
{
public:
    ShellIconButton(ShellGlyph glyph, const QString& tooltip, QWidget* parent = nullptr);

    ShellGlyph glyph() const { return _glyph; }
    void setGlyph(ShellGlyph glyph);
    void setTooltipText(const QString& tooltip);
    // None: the label colour of the theme.
    void setGlyphColor(std::optional<QColor> color);

protected:
    QSize contentSize() const override { return {32, 32}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    ShellGlyph _glyph;
    std::optional<QColor> _color;
};

} // namespace tolvik
