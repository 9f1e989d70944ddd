#pragma once

class QWidget;

namespace tolvik {

// Whether the window of `context` is wide enough (768 points or more) to show
// a pane at its right; false without a context.
bool hasRightHandPane(const QWidget* context);

} // namespace tolvik
