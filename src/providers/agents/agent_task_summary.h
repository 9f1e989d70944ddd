#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

namespace tolvik {

class StateContainer;

// An agent task's summary for its review card, read as the window's account signed in when it is
// asked; NotSignedInException signed out or once the window is gone.
[[nodiscard]] QCoro::Task<Json> agentTaskSummaryFor(QPointer<StateContainer> state, QString taskId);

} // namespace tolvik
