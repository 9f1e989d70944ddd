#pragma once

class QLayout;
class QWidget;

namespace tolvik {

// Empties a layout that is about to be filled again: its widgets leave the
// tree at once (so lookups no longer find them) and are deleted later, as a
// tap on one of them may be what asked for the rebuild.
void discardLayoutItems(QLayout* layout);

// The same for one widget of a layout that is about to be replaced.
void discardLayoutWidget(QLayout* layout, QWidget* widget);

} // namespace tolvik
