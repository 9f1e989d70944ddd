#pragma once

class QWidget;

namespace tolvik {

// Keeps `widget` above every sibling while it shows, those added, shown or raised after it too:
// a floating bar that the pages under it must never cover. A widget that stacks with it (its
// shadow, just under it) carries the mark of markStacksAbove and is left where it is.
void keepAboveSiblings(QWidget& widget);
void markStacksAbove(QWidget& widget);
// Whether `widget` is kept above its siblings or stacks with one: stacking helpers of the parent
// leave these out when they check what lies on top.
bool stacksAboveSiblings(const QWidget& widget);

} // namespace tolvik
