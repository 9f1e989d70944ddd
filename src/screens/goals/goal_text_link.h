#pragma once

#include "core/theme/apple_typography.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QFont>
#include <QString>

namespace tolvik {

// A text link in the theme's primary colour, underlined while hovered; tapped() tells a press.
class GoalTextLink : public AppInteraction
{
public:
    GoalTextLink(QString text, const TextStyle& style, QWidget* parent = nullptr);

    const QString& text() const { return _text; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _text;
    QFont _font;
};

} // namespace tolvik
