#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

class StateContainer;

// Every agent run of a room stopped through the window's account, its pending turns shown as
// stopping meanwhile. Signed out: NotSignedInException at once.
[[nodiscard]] QCoro::Task<void> stopRoomAgents(StateContainer& state, QString roomId);
// One agent run stopped through the window's account; signed out: NotSignedInException at once.
[[nodiscard]] QCoro::Task<bool> stopAgentRun(StateContainer& state, QString runId);

} // namespace tolvik
