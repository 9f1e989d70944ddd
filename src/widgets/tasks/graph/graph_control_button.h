#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// A 28-point square button of the graph view's zoom column: a 14-point icon, a hairline
// border, the graph surface behind it, ink while hot. The label is its tooltip.
class GraphControlButton : public AppInteraction
{
    Q_OBJECT

public:
    GraphControlButton(char32_t icon, const QString& label, QWidget* parent = nullptr);

    QString label() const { return _label; }

protected:
    QSize contentSize() const override { return {28, 28}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    char32_t _icon;
    QString _label;
};

} // namespace tolvik
