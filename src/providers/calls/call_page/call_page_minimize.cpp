#include "providers/calls/call_page/call_page_state.h"

#include "core/calls/call_roster.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/calls/call_page/call_page_teardown.h"
#include "services/calls/call_teardown_coordinator.h"
#include "utils/async/spawn.h"
#include "providers/calls/call_overlay_controller.h"
#include "services/calls/call_session_registry.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

// Restores `page` from its pill unless a restore from the pill is already running (a tap told
// again while the overlay rebuilds).
void restoreFromPill(QPointer<CallOverlayController> surface, QPointer<CallPageState> page)
{
    if (page && page->restoringFromPill())
        return;
    if (page)
        page->setRestoringFromPill(true);
    if (page)
        page->setMinimized(false);
    if (surface)
        surface->restore();
    if (page)
        page->setRestoringFromPill(false);
}

// The pill's buttons while this joined page is minimised: expand restores it, mute acts on it and
// end leaves through the page's one leave road.
CallPillUpdate minimizedPageCallbacks(CallOverlayController& overlay, CallPageState& state)
{
    QPointer<CallOverlayController> surface(&overlay);
    QPointer<CallPageState> page(&state);
    CallPillUpdate callbacks;
    callbacks.onTap = [surface, page] { restoreFromPill(surface, page); };
    callbacks.onToggleMute = [page] {
        if (page)
            page->toggleMute();
    };
    callbacks.onEndCall = [page, surface] {
        if (page && page->isMounted() && !page->record().ended)
            page->leaveFromPill();
        else if (surface)
            surface->endCall();
    };
    return callbacks;
}

} // namespace

void CallPageState::leaveFromPill()
{
    if (_r.ended)
        return;
    _durationTimer.cancel();
    spawn(_parts->teardown().leaveChannel(CallEndCause::hungUp, CallEndSurface::minimizedBar),
          "call page leave from the pill");
}

void CallPageState::minimizeInto(CallOverlayController& overlay)
{
    const QString sessionId = _r.sessionId;
    if (!_r.joined) {
        // Ringing out: the pill says so until the call connects; before the call has an id (or
        // before joining an incoming one) there is nothing to minimise.
        if (!_r.outgoingRinging || sessionId.isEmpty())
            return;
        setMinimized(true);
        overlay.minimize();
        QPointer<CallOverlayController> surface(&overlay);
        QPointer<CallPageState> page(this);
        CallPillUpdate ringing;
        ringing.chatName = callName();
        ringing.callDuration = QStringLiteral("Ringing...");
        ringing.onTap = [surface, page] { restoreFromPill(surface, page); };
        ringing.onEndCall = [page, surface] {
            if (page && page->isMounted() && !page->record().ended)
                spawn(page->parts().ring().cancelOutgoingRinging(CallEndCause::hungUp), "call pill cancels its ring");
            else if (surface)
                surface->endCall();
        };
        overlay.update(std::move(ringing));
        return;
    }
    CallSessionRegistry& registry = _deps.registry;
    // A page made again for this call starts from these.
    registry.setMuteState(sessionId, _r.muted);
    registry.setVideoState(sessionId, _r.videoOff);
    registry.setScreenSharing(sessionId, _r.screenSharing);
    const QString name = callName();
    setMinimized(true);
    overlay.minimize();
    CallPillUpdate first = minimizedPageCallbacks(overlay, *this);
    first.chatName = name;
    first.callDuration = _r.durationText;
    first.participantCount = countPresent(roster());
    overlay.update(std::move(first));

    // The refresh belongs to the registry: it outlives this page and stops once the call is no
    // longer an active session.
    QPointer<CallOverlayController> surface(&overlay);
    QPointer<CallPageState> page(this);
    Clock* clock = &_deps.clock;
    registry.startPillTicker(sessionId, _deps.scheduler, [surface, page, &registry, clock, sessionId, name] {
        if (!surface || surface->state() != CallOverlayState::minimized)
            return;
        CallPillUpdate tick;
        const bool mounted = page && page->isMounted();
        tick.chatName = mounted ? page->callName() : name;
        // The page's clock text: minutes run past 59, as on the page.
        tick.callDuration = formatCallClock(registry.startTime(sessionId), clock->now());
        if (mounted)
            tick.participantCount = countPresent(page->roster());
        surface->update(std::move(tick));
    });
}

} // namespace tolvik
