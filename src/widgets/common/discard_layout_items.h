#pragma once

class QLayout;

namespace tolvik {

// Empties a layout that is about to be filled again: its widgets leave the
// tree at once (so lookups no longer find them) and are deleted later, as a
// tap on one of them may be what asked for the rebuild.
void discardLayoutItems(QLayout* layout);

} // namespace tolvik
