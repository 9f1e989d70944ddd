#include "providers/calls/call_page/call_page_state.h"

#include "core/calls/call_roster.h"
#include "services/calls/call_overlay_controller.h"
#include "services/calls/call_session_registry.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

// The bubble's buttons while this page is minimised: expand restores it, mute and end act on it.
CallPillUpdate minimizedPageCallbacks(CallOverlayController& overlay, CallPageState& state)
{
    QPointer<CallOverlayController> surface(&overlay);
    QPointer<CallPageState> page(&state);
    CallPillUpdate callbacks;
    callbacks.onTap = [surface] {
        if (surface)
            surface->restore();
    };
    callbacks.onToggleMute = [page] {
        if (page)
            page->toggleMute();
    };
    callbacks.onEndCall = [page, surface] {
        if (page && page->isMounted() && !page->record().ended)
            page->leave();
        else if (surface)
            surface->endCall();
    };
    return callbacks;
}

} // namespace

void CallPageState::minimizeInto(CallOverlayController& overlay)
{
    const QString sessionId = _r.sessionId;
    if (!_r.joined) {
        if (_r.outgoingRinging && !sessionId.isEmpty()) {
            setMinimized(true);
            overlay.minimize();
            CallPillUpdate ringing = minimizedPageCallbacks(overlay, *this);
            ringing.chatName = callName();
            ringing.callDuration = QStringLiteral("Ringing...");
            overlay.update(std::move(ringing));
            return;
        }
        setMinimized(true);
        overlay.minimize();
        CallPillUpdate plain = minimizedPageCallbacks(overlay, *this);
        plain.chatName = callName();
        overlay.update(std::move(plain));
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
    registry.startPillTicker(sessionId, _deps.scheduler, [surface, page, &registry, sessionId, name] {
        if (!surface || surface->state() != CallOverlayState::minimized)
            return;
        CallPillUpdate tick;
        const bool mounted = page && page->isMounted();
        tick.chatName = mounted ? page->callName() : name;
        tick.callDuration = registry.getCallDuration(sessionId);
        if (mounted)
            tick.participantCount = countPresent(page->roster());
        surface->update(std::move(tick));
    });
}

} // namespace tolvik
