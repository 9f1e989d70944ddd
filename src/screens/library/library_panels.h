#pragma once

#include "models/library/library_move_targets.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tolvik {

class LibraryDocNode;
class StateContainer;
struct LibraryActionsHost;

// Asks where pages go, over the window of `context`, listing the collections the window's tree
// has loaded (it follows the tree while open). None when dismissed.
[[nodiscard]] QCoro::Task<std::optional<LibraryDestination>> showMoveToPanel(QWidget* context, StateContainer& state,
                                                                             QStringList ids, bool alsoAdd,
                                                                             QString label);

// Lets the user say what a page is (kind, lifecycle, label), over the window of `context`; each
// choice is saved at once through the window's tree, which the panel follows while open. A
// classification still running when the panel closes lands in the tree all the same.
[[nodiscard]] QCoro::Task<void> showKindLabelPanel(QWidget* context, StateContainer& state, LibraryDocNode node);

// What library actions made for `view` speak through: the window's snack bar (a banner is a snack
// bar that stays, with its first button), adaptive confirmations, the move panel, the access
// sheet and opening new pages, for as long as the view lives.
LibraryActionsHost libraryActionsHost(QWidget* view, StateContainer& state);

} // namespace tolvik
