#include "widgets/ui/controls/focus_wheel_slider.h"

#include "widgets/ui/controls/app_foundations.h"

#include <QWheelEvent>

namespace tolvik {

FocusWheelSlider::FocusWheelSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    // Qt's default wheel focus would take focus on the first turn and then move the value.
    setFocusPolicy(Qt::StrongFocus);
    // The style draws no focus of the kit's look: the kit's ring goes round the slider.
    showKeyboardFocusRing(this, 6);
}

void FocusWheelSlider::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        // Ignored, the event goes on to the parent: the scroll area around the page.
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}

} // namespace tolvik
