#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QColor>

namespace tolvik {

// The round download control at the end of a file card: a 34-point circle
// with the download icon in the card's text colour. Taps are told by
// tapped(); a tap ripple follows the press.
class FileSaveControl final : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kDiameter = 34;

    explicit FileSaveControl(QColor ink, QWidget* parent = nullptr);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QColor _ink;
};

} // namespace tolvik
