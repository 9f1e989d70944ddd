#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace tolvik {

// One line of plain text cut with an ellipsis where the row gives it less
// room than its width; it never asks for more than a sliver.
class AgentElidedLabel : public QLabel
{
public:
    AgentElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain-text label in the pack's family at a size and weight, in a colour.
QLabel* agentBlockText(const QString& text, double size, const QColor& color, int weight = 400, bool wrap = true);

} // namespace tolvik
