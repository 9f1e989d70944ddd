#pragma once

class QWidget;

namespace tolvik {

// For a block that shows or hides itself from what it reads, often already in its
// constructor: shown before it has a parent, it would come up as a window of its
// own and take the focus and the activation. Hidden at once when not shown; shown
// at once when placed; otherwise it shows with the parent it is given.
void setShownOncePlaced(QWidget& widget, bool shown);

} // namespace tolvik
