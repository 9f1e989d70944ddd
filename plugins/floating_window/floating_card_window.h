#pragma once

#include "floating_window/floating_window_layer.h"

#include <QPoint>
#include <QWidget>

namespace tolvik {

// A small card of its own outside the main window: floating (FloatingWindowLayer::make), painted
// as the theme's raised surface with rounded corners and a hairline border, dragged by any spot no
// control takes, and placed at the top right of the primary screen. What it holds is the owner's.
class FloatingCardWindow : public QWidget
{
    Q_OBJECT

public:
    // `screenInset`: the distance from the screen's top and right edges placeOnScreen keeps.
    FloatingCardWindow(FloatingWindowStyle style, int screenInset, QWidget* parent = nullptr);

    // At the top right of the primary screen's free area, at its size for what it holds.
    void placeOnScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int _screenInset;
    QPoint _dragFrom;
};

} // namespace tolvik
