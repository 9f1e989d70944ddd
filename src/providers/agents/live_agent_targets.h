#pragma once

#include "providers/state/computed.h"

#include <QSet>
#include <QString>

namespace tolvik {

// The keys of what active agent runs are busy on: "task:<id>" of each run's owning
// task and "chat:<id>" of its room, whichever it has. Follows the active runs.
extern const Computed<QSet<QString>> liveAgentTargetsProvider;

} // namespace tolvik
