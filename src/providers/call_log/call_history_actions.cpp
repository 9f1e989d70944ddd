#include "providers/call_log/call_history_actions.h"

#include "services/calls/call_backend_client.h"
#include "providers/calls/call_overlay_controller.h"
#include "services/calls/missed_call_badge_tracker.h"

#include <QObject>

namespace tolvik {

HistoryCallSurface historyCallSurface()
{
    HistoryCallSurface surface;
    CallSurfaces* surfaces = CallSurfaces::installed();
    if (!surfaces)
        return surface;
    surface.inCall = surfaces->hasActiveSessions() || surfaces->overlayState() != CallOverlayState::none;
    surface.minimised = surfaces->overlayState() == CallOverlayState::minimized;
    if (auto* controller = dynamic_cast<CallOverlayController*>(surfaces))
        surface.minimisedSessionId = controller->minimizedSessionId();
    return surface;
}

void followHistoryCallSurface(QObject* context, std::function<void()> changed)
{
    if (auto* controller = dynamic_cast<CallOverlayController*>(CallSurfaces::installed()))
        QObject::connect(controller, &CallOverlayController::changed, context, std::move(changed));
}

void restoreMinimisedCall()
{
    if (auto* controller = dynamic_cast<CallOverlayController*>(CallSurfaces::installed()))
        controller->restore();
}

QCoro::Task<bool> joinCallFromHistory(QString sessionId, ChatRoom room)
{
    CallSurfaces* surfaces = CallSurfaces::installed();
    if (!surfaces)
        co_return false;
    auto job = [room](const QString&) { return room; };
    co_return co_await surfaces->joinLiveCall(std::move(sessionId), std::move(job));
}

QCoro::Task<QList<CallHistory>> readCallHistoryFirstPage(SessionTokenSource tokens)
{
    const CallHistoryPage page = co_await CallBackendClient(std::move(tokens)).history();
    const std::vector<CallHistory> entries = callHistoryEntries(page.calls);
    co_return QList<CallHistory>(entries.begin(), entries.end());
}

} // namespace tolvik
