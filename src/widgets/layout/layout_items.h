#pragma once

class QLayout;

namespace tolvik {

// Empties a layout: its widgets (those of nested layouts too) are hidden at once and deleted
// later, so a rebuild inside Qt's own walk of the children deletes nothing it still holds.
void clearLayoutLater(QLayout* layout);

} // namespace tolvik
