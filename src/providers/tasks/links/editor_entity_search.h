#pragma once

#include "services/editor/editor_host_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

class StateContainer;

// Tasks and documents to link or mention. An empty query answers recent items
// of the active workspace without a search: its 8 most recent documents (when
// "document" is asked), then its 8 most recently changed live tasks of the
// task state (when "task" is asked). Otherwise the link search of the active
// workspace. Failures propagate.
[[nodiscard]] QCoro::Task<QList<LinkableEntity>> searchEditorEntities(StateContainer& state, QString query,
                                                                      QStringList kinds);

} // namespace tolvik
