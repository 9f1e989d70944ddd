#pragma once

#include "models/library/library_move_targets.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// Asks where pages go, over the window of `context`, listing the collections the window's tree
// has loaded (it follows the tree while open). None when dismissed.
[[nodiscard]] QCoro::Task<std::optional<LibraryDestination>> showMoveToPanel(QWidget* context, StateContainer& state,
                                                                             QStringList ids, bool alsoAdd,
                                                                             QString label);

} // namespace tolvik
