#pragma once

#include <functional>

class QWidget;

namespace tolvik {

// Runs `run` once, on the turn after `watched` next paints, so work a frame does
// not need (reads whose answers come later anyway) stays out of that frame. A
// widget that does not paint within `capMs` (hidden, or its updates held) runs it
// then. Nothing runs once `watched` is gone.
void runAfterNextPaint(QWidget* watched, std::function<void()> run, int capMs = 250);

} // namespace tolvik
