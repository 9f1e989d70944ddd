#pragma once

#include <QSlider>

namespace tolvik {

// A slider on a scrolling page: the wheel moves it only while it has keyboard focus (a click or
// Tab gives it focus, the wheel does not); otherwise the wheel scrolls the page under it.
class FocusWheelSlider final : public QSlider
{
public:
    explicit FocusWheelSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace tolvik
