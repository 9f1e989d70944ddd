#pragma once

#include "models/library/library_move_targets.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
struct LibraryActionsHost;

// Asks where pages go, over the window of `context`, listing the collections the window's tree
// has loaded (it follows the tree while open). None when dismissed.
[[nodiscard]] QCoro::Task<std::optional<LibraryDestination>> showMoveToPanel(QWidget* context, StateContainer& state,
                                                                             QStringList ids, bool alsoAdd,
                                                                             QString label);

// What library actions made for `view` speak through: the window's snack bar (a banner is a snack
// bar that stays, with its first button), adaptive confirmations, the move panel, the access
// sheet and opening new pages, for as long as the view lives.
LibraryActionsHost libraryActionsHost(QWidget* view, StateContainer& state);

} // namespace tolvik
