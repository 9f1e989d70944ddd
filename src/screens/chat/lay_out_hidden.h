#pragma once

class QWidget;

namespace tolvik {

// Lays out the tree of a widget that is not on show, at the geometry it was given, as showing it
// would: every layout in it done and current, every move and resize already told, and each part's
// accessible interface made (nothing is told to assistive tools). Showing it later at that
// geometry then finds nothing to lay out or tell. Parts hidden on purpose, and what is under them,
// are left as they are.
void layOutHidden(QWidget* root);

} // namespace tolvik
