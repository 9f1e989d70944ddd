#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QMargins>

#include <optional>

namespace tolvik {

// The card surface: a soft gradient in a rounded border that brightens while
// a tappable card is hovered, pressed or keyboard-focused.
class AppCard : public AppInteraction
{
public:
    explicit AppCard(QWidget* child = nullptr, QWidget* parent = nullptr);

    // Takes over the child.
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }
    void setPadding(std::optional<QMargins> padding);
    // A tappable card reacts to the pointer and the keyboard and tells taps
    // by tapped(); a card is a plain surface until made tappable.
    void setTappable(bool tappable);

    // 0 at rest, 1 active; eased over the kit's duration.
    double activeProgress() const;
    QColor borderColor() const;

    // As narrow as its content allows: a wrapping text inside shrinks with the card instead of
    // holding it at the text's one-line width.
    QSize minimumSizeHint() const override;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateClip();

    QWidget* _child = nullptr;
    std::optional<QMargins> _padding;
};

} // namespace tolvik
