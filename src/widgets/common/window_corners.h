#pragma once

#include <QtGlobal>

class QWidget;

namespace tolvik {

// Whether the clear pixels of a translucent top-level window show what lies behind it. False on
// an X server without a compositing manager (no owner of "_NET_WM_CM_S<screen>"), where they
// show black; true elsewhere.
bool windowsComposited();

// Keeps a translucent top-level window's rounded corners the colour of what is behind it: where
// nothing composites the window, a mask of the rounded rectangle (radius in pixels) cuts its
// corners off, again at every resize; with a compositor the window stays unmasked and its
// painted corners stay smooth.
void keepWindowCornersRound(QWidget* window, qreal radius);
// One shaping of the window as keepWindowCornersRound does it, for the answer given.
void shapeWindowCorners(QWidget* window, qreal radius, bool composited);

} // namespace tolvik
