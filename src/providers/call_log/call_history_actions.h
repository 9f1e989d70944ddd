#pragma once

#include "models/calls/call_history.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/session/account_session_provider.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tolvik {

class StateContainer;

// What the call surfaces of this window hold, as the history rows read them.
struct HistoryCallSurface
{
    bool inCall = false; // a call is hosted or joined on this device
    bool minimised = false;
    std::optional<QString> minimisedSessionId;
};
HistoryCallSurface historyCallSurface();
// Calls `changed` (with `context` alive) whenever the window's call surface changes.
void followHistoryCallSurface(QObject* context, std::function<void()> changed);
// Brings the minimised call back to full screen.
void restoreMinimisedCall();
// Joins the running call in `room`; false when it did not open (or nothing hosts calls).
[[nodiscard]] QCoro::Task<bool> joinCallFromHistory(QString sessionId, ChatRoom room);
// The first page of the whole call history, read past the history store; malformed rows left out.
[[nodiscard]] QCoro::Task<QList<CallHistory>> readCallHistoryFirstPage(SessionTokenSource tokens);

} // namespace tolvik
