#pragma once

#include "widgets/ui/controls/app_interaction.h"

namespace tolvik {

// A tappable row of a lens list (cycles, goal children): `child` in a box with inner spacing 8
// and the theme's corner radius, lit with ink 5 while hovered or pressed (150 ms).
class LensRow : public AppInteraction
{
public:
    static constexpr int kPadding = 8;

    // Takes `child` over.
    explicit LensRow(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _child;
};

} // namespace tolvik
