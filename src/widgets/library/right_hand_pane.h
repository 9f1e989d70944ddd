#pragma once

class QWidget;

namespace tolvik {

// Whether a pane at the right of `context` would show: as the frame it sits in names it
// (kBesidePaneShows), else whether its window is 768 points or wider; false without a context.
bool hasRightHandPane(const QWidget* context);

} // namespace tolvik
